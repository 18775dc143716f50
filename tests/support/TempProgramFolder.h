// A temporary program folder for one test: created empty, removed with everything in it.
#pragma once

#include <string>

class TempProgramFolder
{
public:
    TempProgramFolder();
    ~TempProgramFolder();
    TempProgramFolder(const TempProgramFolder&) = delete;
    TempProgramFolder& operator=(const TempProgramFolder&) = delete;

    // The folder, ending in "/".
    const std::string& dir() const { return m_dir; }
    std::string configPath() const { return m_dir + "config.ini"; }

    void writeConfig(const std::string& text) const;
    // The file's bytes; empty when it does not exist.
    std::string readConfig() const;
    bool configExists() const;

    void writeFile(const std::string& relative, const std::string& bytes) const;
    std::string readFile(const std::string& relative) const;

private:
    std::string m_dir;
};
