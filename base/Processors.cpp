#include "base/Processors.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include <sched.h>

namespace {

// The whole text of a file, empty when it cannot be read.
std::string ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {};
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The number of a quota file, or of its first word.
bool ReadNumber(const std::string& path, long long& number)
{
    std::istringstream in(ReadWholeFile(path));
    in >> number;
    return bool(in);
}

} // namespace

int QuotaProcessors(const std::string& cgroupText, const std::string& cgroupRoot, int none)
{
    int best = none;
    auto consider = [&](long long quota, long long period) {
        if (quota > 0 && period > 0)
            best = int(std::min<long long>(best, std::max<long long>(1, (quota + period - 1) / period)));
    };
    std::istringstream lines(cgroupText);
    std::string line;
    while (std::getline(lines, line)) {
        // "ID:CONTROLLERS:PATH"; version 2 has ID 0 and no controllers.
        const std::size_t first = line.find(':');
        const std::size_t second = first == std::string::npos ? first : line.find(':', first + 1);
        if (second == std::string::npos)
            continue;
        const std::string id = line.substr(0, first);
        const std::string controllers = line.substr(first + 1, second - first - 1);
        std::string path = line.substr(second + 1);
        std::string kind;  // the controllers' folder: none for version 2
        if (id == "0" && controllers.empty()) {
            kind = "";
        } else {
            bool cpu = false;
            std::istringstream names(controllers);
            for (std::string name; std::getline(names, name, ',');)
                cpu |= name == "cpu";
            if (!cpu)
                continue;
            kind = "/" + controllers;
        }
        while (!path.empty() && path.back() == '/')
            path.pop_back();
        for (;;) {
            const std::string folder = cgroupRoot + kind + path;
            long long quota = 0, period = 0;
            if (kind.empty()) {
                std::istringstream in(ReadWholeFile(folder + "/cpu.max"));
                if (in >> quota >> period)
                    consider(quota, period);
            } else if (ReadNumber(folder + "/cpu.cfs_quota_us", quota)
                       && ReadNumber(folder + "/cpu.cfs_period_us", period)) {
                consider(quota, period);
            }
            if (path.empty())
                break;
            path.erase(path.rfind('/'));
        }
    }
    return best;
}

int UsableProcessors()
{
    int count = int(std::thread::hardware_concurrency());
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        count = CPU_COUNT(&set);
    count = QuotaProcessors(ReadWholeFile("/proc/self/cgroup"), "/sys/fs/cgroup", count);
    return std::max(count, 1);
}
