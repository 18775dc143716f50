#include "TempProgramFolder.h"

#include "platform/Utf8Path.h"

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

std::string utf8(const fs::path& p)
{
    const std::u8string text = p.generic_u8string();
    return std::string(text.begin(), text.end());
}

} // namespace

TempProgramFolder::TempProgramFolder()
{
    // The system's folder for temporary files (TMPDIR, or TMP and TEMP on Windows) and a random name that
    // nobody else holds, readable by its owner only.
    const fs::path base = fs::temp_directory_path();
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::ostringstream name;
        name << "briefwart-test-" << std::hex << random() << random();
        const fs::path candidate = base / name.str();
        if (fs::create_directory(candidate)) {
            fs::permissions(candidate, fs::perms::owner_all, fs::perm_options::replace);
            m_dir = utf8(candidate) + "/";
            return;
        }
    }
    throw std::runtime_error("no temporary folder");
}

TempProgramFolder::~TempProgramFolder()
{
    std::error_code ec;
    // A test may have made the folder read-only; give the rights back so it can be removed.
    fs::permissions(briefwart::platform::utf8Path(m_dir), fs::perms::owner_all, fs::perm_options::replace,
                    ec);
    fs::remove_all(briefwart::platform::utf8Path(m_dir), ec);
}

void TempProgramFolder::writeConfig(const std::string& text) const { writeFile("config.ini", text); }

std::string TempProgramFolder::readConfig() const { return readFile("config.ini"); }

bool TempProgramFolder::configExists() const
{
    return fs::exists(briefwart::platform::utf8Path(configPath()));
}

void TempProgramFolder::writeFile(const std::string& relative, const std::string& bytes) const
{
    const fs::path p = briefwart::platform::utf8Path(m_dir + relative);
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::string TempProgramFolder::readFile(const std::string& relative) const
{
    std::ifstream in(briefwart::platform::utf8Path(m_dir + relative), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}
