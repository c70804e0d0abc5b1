// blend_calls_fuzzer's checks on the inputs named, one file each, in a build
// without libFuzzer or sanitizers: for valgrind over the fuzzer's corpus, and
// for the suite's run of the seed inputs. A broken promise aborts, as it does
// under libFuzzer; DAUBWELL_WALK chooses the walk build as it does there.
//   blend_calls_replay INPUT...
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int *p_argc, char ***p_argv);
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size);

int main(int p_argc, char **p_argv) {
	LLVMFuzzerInitialize(&p_argc, &p_argv);
	for (int i = 1; i < p_argc; ++i) {
		std::ifstream file(p_argv[i], std::ios::binary);
		if (!file) {
			std::fprintf(stderr, "cannot read %s\n", p_argv[i]);
			return 2;
		}
		const std::vector<uint8_t> input{ std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>() };
		LLVMFuzzerTestOneInput(input.data(), input.size());
	}
	std::printf("%d inputs kept every promise\n", p_argc - 1);
	return 0;
}
