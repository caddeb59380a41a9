#pragma once
// The display's refresh rate. Linux gives no way to change it, so the 60 to 70 Hz switch is
// always refused; tests put in their own.
class DisplayService {
public:
    virtual ~DisplayService() = default;
    // Refresh rate of the primary screen, rounded; 0 when unknown.
    virtual int CurrentRefreshRate();
    // Asks for 70 Hz; false when refused.
    virtual bool SwitchTo70Hz() { return false; }
};
