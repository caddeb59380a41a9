#pragma once
// The application's list of named sounds (name and wave file path), which markers, channels
// and units refer to by index. Not stored: every start begins with the four built-in sounds.
#include <string>
#include <vector>

// The read-only folder of the built-in sounds (ends in "/"): beside the program, or in the
// share folder of an installed one.
std::string GetSoundsDirectory();

class CSoundList {
public:
    CSoundList() = default;
    ~CSoundList();

    // Empties the list and adds the built-in sounds from the folder (GetSoundsDirectory when
    // empty).
    void LoadDefaults(const std::string& soundsFolder = std::string());
    // Appends a sound; the new count.
    int Add(const std::string& name, const std::string& path);
    int GetCount() const { return static_cast<int>(m_names.size()); }
    // i in 0 .. count - 1; anything else gives "".
    std::string GetName(int i) const;
    std::string GetFileName(int i) const;
    void Remove(int i);
    void SetName(int i, const std::string& name);
    void SetFileName(int i, const std::string& path);

private:
    bool Valid(int i) const { return i >= 0 && i < GetCount(); }
    std::vector<std::string> m_names;
    std::vector<std::string> m_paths;
};

// The built-in sounds in their order: name and file name.
struct BuiltInSound {
    const char* name;
    const char* file;
};
inline constexpr BuiltInSound kBuiltInSounds[] = {
    {"Click", "neuralclick.wav"},
    {"Ding", "ding.wav"},
    {"Zap", "zap.wav"},
    {"D'oh!", "doh.wav"},
};
