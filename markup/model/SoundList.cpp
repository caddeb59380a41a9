/*
 * Keeps each sound as one entry in two parallel vectors, so adding and removing must change both
 * at the same index.
 */
#include "markup/model/SoundList.h"

#include "platform/ProgramFolder.h"

std::string GetSoundsDirectory()
{
    std::string dir = platform::FindProgramDataFile("VidarraMarkup", "Sounds/");
    // Paths are built by plain concatenation, so the folder needs its final slash; an empty result
    // stays empty. LoadDefaults uses a folder passed by the caller as it is.
    if (!dir.empty() && dir.back() != '/')
        dir += '/';
    return dir;
}

CSoundList::~CSoundList()
{
    m_names.clear();
    m_paths.clear();
}

void CSoundList::LoadDefaults(const std::string& soundsFolder)
{
    m_names.clear();
    m_paths.clear();
    const std::string folder = soundsFolder.empty() ? GetSoundsDirectory() : soundsFolder;
    for (const BuiltInSound& s : kBuiltInSounds)
        Add(s.name, folder + s.file);
}

int CSoundList::Add(const std::string& name, const std::string& path)
{
    m_names.push_back(name);
    m_paths.push_back(path);
    return GetCount();
}

std::string CSoundList::GetName(int i) const { return Valid(i) ? m_names[i] : std::string(); }

std::string CSoundList::GetFileName(int i) const { return Valid(i) ? m_paths[i] : std::string(); }

void CSoundList::Remove(int i)
{
    if (!Valid(i))
        return;
    // Later sounds move down by one: removing index 1 of the built-in list makes "Zap" index 1.
    m_names.erase(m_names.begin() + i);
    m_paths.erase(m_paths.begin() + i);
}

void CSoundList::SetName(int i, const std::string& name)
{
    if (Valid(i))
        m_names[i] = name;
}

void CSoundList::SetFileName(int i, const std::string& path)
{
    if (Valid(i))
        m_paths[i] = path;
}
