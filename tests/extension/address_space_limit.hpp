// Running out of memory on purpose: a lowered address-space limit, tried in
// a child process whose numbered checks end it with the number of the first
// that fails.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#if defined(__linux__) && !defined(__SANITIZE_ADDRESS__)
#define DAUBWELL_TEST_ADDRESS_SPACE_LIMIT 1
#include <fstream>

#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace daubwell_test {

#if DAUBWELL_TEST_ADDRESS_SPACE_LIMIT

// The address space the process has mapped now, in bytes.
inline int64_t address_space_in_use() {
	std::ifstream statm("/proc/self/statm");
	int64_t pages = 0;
	statm >> pages;
	return pages * int64_t(sysconf(_SC_PAGESIZE));
}

// Lowers the process's address-space limit while it lives.
class AddressSpaceLimit {
public:
	explicit AddressSpaceLimit(int64_t p_bytes) {
		getrlimit(RLIMIT_AS, &saved);
		rlimit lowered = saved;
		lowered.rlim_cur = rlim_t(p_bytes);
		setrlimit(RLIMIT_AS, &lowered);
	}
	~AddressSpaceLimit() { setrlimit(RLIMIT_AS, &saved); }

private:
	rlimit saved{};
};

// Whether allocating past a lowered address-space limit fails here, tried in a
// child process. Under an emulator such as qemu-user the guest's memory comes
// from space the emulator reserved at its start, and the limit does not bind.
inline bool address_space_limit_binds() {
	const pid_t child = fork();
	if (child == 0) {
		const AddressSpaceLimit limit(address_space_in_use() + (int64_t(32) << 20));
		void *block = std::malloc(size_t(256) << 20);
		std::_Exit(block == nullptr ? 0 : 1);
	}
	int status = 0;
	return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Gives every block of 128 KiB or more its own mapping, unmapped when it is
// freed, so that a freed pixel buffer is not kept for the next one to reuse
// under the limit (glibc otherwise raises that threshold as blocks are freed).
inline void map_large_blocks_apart() {
	mallopt(M_MMAP_THRESHOLD, 128 * 1024);
}

#endif

// Why an address-space limit cannot be tried here, or null when it can.
inline const char *address_space_limit_unavailable() {
#if !defined(__linux__)
	return "needs an address-space limit (setrlimit RLIMIT_AS)";
#elif defined(__SANITIZE_ADDRESS__)
	return "AddressSanitizer reserves the address space itself and stops at a failed allocation";
#else
	return address_space_limit_binds()
			? nullptr
			: "an address-space limit does not bind here (an emulator reserved the space before)";
#endif
}

// Checks in a child process: the first that fails is named on standard error
// and ends the child with its number; pass() ends it with 0.
class ChildChecks {
public:
	void expect(bool p_holds, const char *p_what) {
		++count;
		if (!p_holds) {
			std::fprintf(stderr, "check %d failed: %s\n", count, p_what);
			std::fflush(stderr);
			std::_Exit(count);
		}
	}
	[[noreturn]] void pass() {
		std::fflush(stderr);
		std::_Exit(0);
	}

private:
	int count = 0;
};

} // namespace daubwell_test
