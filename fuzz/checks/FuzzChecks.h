#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>

// The properties the fuzz targets hold every input to. Each check returns false with the
// reason in `why` when an input breaks a property; a crash or a hang is a failure too. The
// libFuzzer targets call them, and tst_fuzz_replay runs every stored corpus and
// regression input through them in the normal test suite.
namespace FuzzChecks {

using Check = bool (*)(const std::uint8_t *data, std::size_t size, QString &why);

// Any bytes decode; encoding the text in the format found gives back the very same bytes.
bool textFile(const std::uint8_t *data, std::size_t size, QString &why);
// The same through a real file: ReadText, then WriteText of the unchanged text.
bool textFileOnDisk(const std::uint8_t *data, std::size_t size, QString &why);
// Any pattern against any name: an answer, the same answer every time.
bool wildCard(const std::uint8_t *data, std::size_t size, QString &why);
// GetLinePos of any text (and of its prefixes) agrees with the line-end rule.
bool linePos(const std::uint8_t *data, std::size_t size, QString &why);
// A search through a ClassKTR over one file of any bytes for any keyword reports exactly
// the occurrences of the keyword in the decoded text, each with a consistent line, column
// and line text, and ends the walk once.
bool scan(const std::uint8_t *data, std::size_t size, QString &why);
// SplitCommandLine of any text: the argument array's shape, and arguments joined as argv
// gives them split back unchanged. In the library ktr_fuzz_checks_app (it needs ktr_app).
bool commandLine(const std::uint8_t *data, std::size_t size, QString &why);

} // namespace FuzzChecks
