#pragma once

#include "EncodingDetector.h"

#include <QByteArrayView>

#include <optional>

// UTF-8 with a few stray or cut bytes (or with ESC shifts) is still UTF-8: legacy text seldom
// forms well-formed sequences of two or more bytes.
namespace EncodingDetectorUtf8 {

// "UTF-8" when at most one upper byte in four well-formed characters strays (sure from eight
// characters with at most one stray in eight); none otherwise.
std::optional<EncodingDetector::Guess> nearlyUtf8(QByteArrayView bytes);

} // namespace EncodingDetectorUtf8
