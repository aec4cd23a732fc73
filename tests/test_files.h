// Files for the tests: folders of their own, and files' bytes whole.
#ifndef DROMLISH_TESTS_TEST_FILES_H
#define DROMLISH_TESTS_TEST_FILES_H

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

// A directory of a test's own under the system's temporary folder. The name
// carries a random part, so that two builds running the same test at once
// (a native and a sanitizer build, say) never share one.
inline std::filesystem::path fresh_temp_dir(const std::string &name)
{
    std::random_device random;
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / (name + "-" + std::to_string(random()));
    std::filesystem::create_directories(dir);
    return dir;
}

inline std::string read_bytes(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void write_bytes(const std::filesystem::path &path, const std::string &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

#endif
