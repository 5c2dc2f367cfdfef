// Texts between the logic (8-bit strings in the locale's encoding, as the settings store keeps them)
// and Qt. Any thread.
#pragma once

#include <QString>

#include <string>

namespace cv {

inline QString FromLocal(const std::string& text) {
    return QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size()));
}

inline std::string ToLocal(const QString& text) {
    return text.toLocal8Bit().toStdString();
}

} // namespace cv
