#include "base/Processors.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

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

int OnlineProcessors()
{
    return int(std::max(1L, ::sysconf(_SC_NPROCESSORS_ONLN)));
}

int RunnableTasksIn(std::string_view loadavgText)
{
    // "0.52 0.61 0.58 3/871 12345": three load averages, then RUNNABLE/TOTAL.
    std::size_t at = 0;
    for (int field = 0; field < 4; ++field) {
        while (at < loadavgText.size() && loadavgText[at] == ' ')
            ++at;
        if (field == 3)
            break;
        const std::size_t space = loadavgText.find(' ', at);
        if (at == loadavgText.size() || space == std::string_view::npos)
            return -1;
        at = space;
    }
    long long runnable = 0;
    const std::size_t first = at;
    for (; at < loadavgText.size() && loadavgText[at] >= '0' && loadavgText[at] <= '9'; ++at)
        runnable = std::min<long long>(runnable * 10 + (loadavgText[at] - '0'), 1 << 30);
    if (at == first || at == loadavgText.size() || loadavgText[at] != '/')
        return -1;
    return int(runnable);
}

int RunnableTasks()
{
    // Kept open: each read gives the figures of that moment.
    static const int file = ::open("/proc/loadavg", O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return -1;
    char text[128];
    const ssize_t size = ::pread(file, text, sizeof text - 1, 0);
    if (size <= 0)
        return -1;
    return RunnableTasksIn(std::string_view(text, std::size_t(size)));
}
