/*
 * Turns a scalar marker's samples into level intervals and works out the figures a drawing of
 * those levels needs. GenerateLevelIntervals tests each sample through LevelConditionHolds and
 * leaves building the intervals to GenerateSampleIntervals. ComputeLevelScale gives the range that
 * CenteredLevel halves, and ClampLevel brings a computed level back into the typed range.
 */
#include "markup/model/LevelIntervals.h"

#include "markup/model/Marker.h"
#include "markup/model/SampleIntervals.h"
#include "markup/model/VidarraDoc.h"

#include "platform/MessageSink.h"

#include <algorithm>
#include <cmath>

namespace {

// Any sense other than LS_ABOVE is taken as below.
bool Meets(int16_t v, int16_t level, int sense) { return sense == LS_ABOVE ? v > level : v <= level; }

std::string Trimmed(const std::string& s)
{
    const char* blanks = " \t\r\n";
    const size_t a = s.find_first_not_of(blanks);
    if (a == std::string::npos)
        return {};
    return s.substr(a, s.find_last_not_of(blanks) - a + 1);
}

}  // namespace

bool LevelConditionHolds(const CMarker& levels, int16_t v)
{
    const bool c1 = Meets(v, levels.GetLevel1(), levels.GetLevel1Sense());
    const int op = levels.GetLevelOperator();
    if (op == LO_NONE)
        return c1;
    const bool c2 = Meets(v, levels.GetLevel2(), levels.GetLevel2Sense());
    return op == LO_AND ? c1 && c2 : c1 || c2;
}

int GenerateLevelIntervals(CVidarraDoc& doc, CMarker& levels, const CMarker& scalar)
{
    auto holds = [&](int i) {
        const size_t k = static_cast<size_t>(i);
        // A sample without a value does not meet the condition.
        return k < scalar.m_values1.size() && LevelConditionHolds(levels, scalar.m_values1[k]);
    };
    return GenerateSampleIntervals(doc, levels, scalar, holds, OpenIntervalEnd::LastSample);
}

LevelScale ComputeLevelScale(const CMarker* scalar, int height)
{
    LevelScale s;
    if (scalar) {
        // A value without a start time is left out of the range.
        const size_t n = std::min(scalar->m_startTimes.size(), scalar->m_values1.size());
        for (size_t i = 0; i < n; ++i) {
            s.minimum = std::min<int>(s.minimum, scalar->m_values1[i]);
            s.maximum = std::max<int>(s.maximum, scalar->m_values1[i]);
        }
        s.empty = n == 0;
    }
    const int range = s.maximum - s.minimum;
    // A flat or empty range divides by 1, not 0. Height 300 over values -50 to 100 gives 300 / 150
    // = 2.0.
    s.vertical = static_cast<double>(height) / (range == 0 || s.empty ? 1 : range);
    return s;
}

int16_t ClampLevel(double v)
{
    // clamp would let NaN through, and converting NaN to an integer is undefined.
    if (std::isnan(v))
        return 0;
    // Cuts toward zero before limiting: -2.7 becomes -2, and 40000 becomes 32767.
    return static_cast<int16_t>(std::clamp(std::trunc(v), double {-kLevelLimit}, double {kLevelLimit}));
}

int16_t CenteredLevel(const LevelScale& scale)
{
    if (scale.empty)
        return 0;
    return ClampLevel(scale.minimum + (scale.maximum - scale.minimum) / 2);
}

NameEdit CheckMarkerRename(const CVidarraDoc& doc, const CMarker& marker, const std::string& typed,
                           std::string& name)
{
    // name is set on every path: the old name when the typed one is blank, otherwise the trimmed
    // text, even when it is refused.
    name = Trimmed(typed);
    if (name.empty()) {
        name = marker.m_name;
        return NameEdit::Keep;
    }
    const CMarker* other = doc.FindMarkerByName(name);
    // Finding the marker itself is no clash, so its own name typed again ends as Keep.
    if (other && other != &marker) {
        platform::AppMessage("The Event Name you have entered is already in use.\nPlease choose another.");
        return NameEdit::Refuse;
    }
    return name == marker.m_name ? NameEdit::Keep : NameEdit::Rename;
}
