#pragma once
// The dialogs' field checks with the class library's texts: a refused entry shows its message
// and gives the focus back to the field.
#include <QString>

#include <optional>

class QLineEdit;

// A finite number in C notation, blanks around it allowed; nothing for anything else.
std::optional<double> ParseNumber(const QString& text);
// A whole integer; "Please enter an integer." otherwise.
std::optional<int> ValidateInteger(QLineEdit* edit);
// A number, within [lo, hi] when given ("Please enter a number between lo and hi.");
// "Please enter a number." for anything else.
std::optional<double> ValidateNumber(QLineEdit* edit, std::optional<double> lo = std::nullopt,
                                     std::optional<double> hi = std::nullopt);
// A number above 0: "Please enter a number greater than 0." otherwise.
std::optional<double> ValidatePositiveNumber(QLineEdit* edit);
// The way a dialog shows a number in its edit (C locale, shortest form).
QString FormatFieldNumber(double value);
