#pragma once

#include <QString>

// Why reading or writing the focused field failed, with the text the user is shown.
struct FocusedAppReaderError
{
    enum class Kind { axFailure, notTrusted, noFocusedElement, notTextField };

    Kind kind = Kind::axFailure;
    qint32 code = 0;   // the accessibility error code of axFailure

    [[nodiscard]] static FocusedAppReaderError axFailure(qint32 code) { return {Kind::axFailure, code}; }
    [[nodiscard]] static FocusedAppReaderError notTrusted() { return {Kind::notTrusted, 0}; }
    [[nodiscard]] static FocusedAppReaderError noFocusedElement() { return {Kind::noFocusedElement, 0}; }
    [[nodiscard]] static FocusedAppReaderError notTextField() { return {Kind::notTextField, 0}; }

    [[nodiscard]] QString description() const;

    friend bool operator==(const FocusedAppReaderError&, const FocusedAppReaderError&) = default;
};
