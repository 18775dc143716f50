#include "TempProgramFolder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>

TempProgramFolder::TempProgramFolder()
{
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/briefwart-test-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    m_dir = pattern + "/";
}

TempProgramFolder::~TempProgramFolder()
{
    std::error_code ec;
    // A test may have made the folder read-only; give the rights back so it can be removed.
    ::chmod(m_dir.c_str(), 0700);
    std::filesystem::remove_all(m_dir, ec);
}

void TempProgramFolder::writeConfig(const std::string& text) const { writeFile("config.ini", text); }

std::string TempProgramFolder::readConfig() const { return readFile("config.ini"); }

bool TempProgramFolder::configExists() const { return std::filesystem::exists(configPath()); }

void TempProgramFolder::writeFile(const std::string& relative, const std::string& bytes) const
{
    const std::filesystem::path p = m_dir + relative;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::string TempProgramFolder::readFile(const std::string& relative) const
{
    std::ifstream in(m_dir + relative, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}
