// The main of a fuzz target built without libFuzzer (any compiler): every file named, and
// every file in every folder named, goes through the target once. So the targets build and
// run with every test run, over their seed files, and a file a fuzzer found can be tried
// again in an ordinary build.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

int RunFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        return 1;
    }
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    int failed = 0, done = 0;
    for (int i = 1; i < argc; ++i) {
        const std::filesystem::path path(argv[i]);
        std::error_code error;
        if (std::filesystem::is_directory(path, error)) {
            for (const auto& entry : std::filesystem::directory_iterator(path))
                if (entry.is_regular_file()) {
                    failed += RunFile(entry.path());
                    ++done;
                }
        } else {
            failed += RunFile(path);
            ++done;
        }
    }
    // The empty input too, which every target must take.
    LLVMFuzzerTestOneInput(nullptr, 0);
    std::printf("%d inputs, %d unreadable\n", done, failed);
    return failed == 0 && done > 0 ? 0 : 1;
}
