#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

// Cuts a fuzzer's raw bytes into the values a check needs. The first byte carries flags;
// strings are taken either as UTF-8 bytes or as raw UTF-16 code units (so that lone
// surrogates and every other code unit are reachable), as a flag says.
class FuzzInput
{
public:
    FuzzInput(const std::uint8_t *data, std::size_t size);

    // Bit n of the flag byte (false when the input is empty).
    bool flag(int bit) const;
    // The next string, up to a NUL separator (code unit 0 in UTF-16 mode) or to the end.
    QString nextString();
    // The rest of the input as one string, NUL characters included.
    QString restString();
    // The rest of the input as bytes.
    QByteArray rest() const;
    bool atEnd() const;

private:
    bool utf16() const { return flag(7); }

    const std::uint8_t *m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
    std::uint8_t m_flags = 0;
};
