// A directory of a test's own under the system's temporary folder. The name
// carries a random part, so that two builds running the same test at once
// (a native and a mapped build, say) never share one.
#ifndef DROMLISH_TESTS_TEMP_DIR_H
#define DROMLISH_TESTS_TEMP_DIR_H

#include <filesystem>
#include <random>
#include <string>

inline std::filesystem::path fresh_temp_dir(const std::string &name)
{
    std::random_device random;
    std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                (name + "-" + std::to_string(random()));
    std::filesystem::create_directories(dir);
    return dir;
}

#endif
