// A block device of a test's own: a loop device over an image file, for
// as long as the test holds it. POSIX only; needs root and losetup.
#ifndef DROMLISH_TESTS_LOOP_DEVICE_H
#define DROMLISH_TESTS_LOOP_DEVICE_H

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

struct loop_device {
    std::string name;     // "/dev/loopN", or empty when there is none
    std::string why_not;  // why there is none, for the test to skip with

    explicit loop_device(const std::string &image)
    {
        if (geteuid() != 0 || access("/sbin/losetup", X_OK) != 0) {
            why_not = "needs root and losetup for a block device of the test's own";
            return;
        }
        FILE *p = popen(("/sbin/losetup -f --show " + image).c_str(), "r");
        char line[64] = {};
        bool attached = p != nullptr && fgets(line, sizeof line, p) != nullptr;
        if (p != nullptr)
            pclose(p);
        name.assign(line, strcspn(line, "\n"));
        if (!attached || name.empty()) {
            name.clear();
            why_not = "no loop device to be had here";
        }
    }

    // Lets the device go; true when that worked, or there was none.
    bool detach()
    {
        if (name.empty())
            return true;
        bool detached = system(("/sbin/losetup -d " + name).c_str()) == 0;
        name.clear();
        return detached;
    }

    ~loop_device() { detach(); }
};

#endif
