/*
 * Turns the text of an edit field into a number or refuses it. The Validate functions read the
 * field, parse and range-check its text, and return either the value or nothing. Before returning
 * nothing they go through Refuse, so a caller only has to stop, not report. ParseNumber itself
 * shows no message.
 */
#include "framework/widgets/FieldValidation.h"

#include "platform/MessageSink.h"

#include <QLineEdit>
#include <QString>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

namespace {

// Refused: the message, then the focus and selection back on the field.
void Refuse(QLineEdit* edit, const std::string& text)
{
    platform::AppMessage(text, platform::MsgIcon::Warning);
    edit->setFocus();
    edit->selectAll();
}

std::string Shortest(double v)
{
    char buffer[64];
    // Fifteen significant digits show 0.1 as "0.1"; seventeen would give 0.10000000000000001.
    std::snprintf(buffer, sizeof buffer, "%.15g", v);
    return buffer;
}

}  // namespace

// The parse must reach the end of the trimmed text, so "12abc" fails. from_chars also reads "inf"
// and "nan", which the finite check turns away.
std::optional<double> ParseNumber(const QString& text)
{
    const std::string s = text.trimmed().toStdString();
    double v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v))
        return std::nullopt;
    return v;
}

QString FormatFieldNumber(double value) { return QString::fromStdString(Shortest(value)); }

std::optional<int> ValidateInteger(QLineEdit* edit)
{
    const std::string s = edit->text().trimmed().toStdString();
    // Parsed wider than int, so 3000000000 is read whole and then fails the range test instead of
    // being cut down by the cast.
    long long v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size() || v < std::numeric_limits<int>::min() ||
        v > std::numeric_limits<int>::max()) {
        Refuse(edit, "Please enter an integer.");
        return std::nullopt;
    }
    return static_cast<int>(v);
}

std::optional<double> ValidateNumber(QLineEdit* edit, std::optional<double> lo, std::optional<double> hi)
{
    const std::optional<double> v = ParseNumber(edit->text());
    if (!v) {
        Refuse(edit, "Please enter a number.");
        return std::nullopt;
    }
    // Both bounds are inclusive: 5 passes for [0, 5].
    if ((lo && *v < *lo) || (hi && *v > *hi)) {
        Refuse(edit,
               "Please enter a number between " + Shortest(lo.value_or(-HUGE_VAL)) + " and " +
                   Shortest(hi.value_or(HUGE_VAL)) + ".");
        return std::nullopt;
    }
    return v;
}

std::optional<double> ValidatePositiveNumber(QLineEdit* edit)
{
    const std::optional<double> v = ParseNumber(edit->text());
    if (!v) {
        Refuse(edit, "Please enter a number.");
        return std::nullopt;
    }
    if (*v <= 0.0) {
        Refuse(edit, "Please enter a number greater than 0.");
        return std::nullopt;
    }
    return v;
}
