// The built library as the engine loads it: version checks, the interface
// lookup, levels, what the class database receives, unregistration, reloads,
// leaks and the exported symbols.
#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <elf.h>
#endif

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "engine_test_support.hpp"

using namespace standin;
using namespace daubwell_test;

namespace {

// The other settings keep their defaults, so a case differs from a plain engine in the version
// alone.
EngineConfig engine_version(uint32_t p_major, uint32_t p_minor, uint32_t p_patch) {
	EngineConfig config;
	config.version = { p_major, p_minor, p_patch };
	return config;
}

struct VersionCase {
	const char *label;
	EngineConfig config;
	bool accepted;
	const char *message; // the one error printed when refused
};

// Sets the 4.0 interface flag besides the version; the library answers it with a message of its
// own that names 4.1 as the minimum, not 4.5.
EngineConfig legacy_engine() {
	EngineConfig config = engine_version(4, 0, 3);
	config.legacy_interface_4_0 = true;
	return config;
}

class VersionCheck : public testing::TestWithParam<VersionCase> {};

TEST_P(VersionCheck, AcceptsFrom45AndRefusesOlderWithItsMessage) {
	const VersionCase &version = GetParam();
	Engine engine(version.config);
	ASSERT_EQ(engine.load_extension(DAUBWELL_LIBRARY_PATH), version.accepted) << engine.load_error();
	if (version.accepted) {
		EXPECT_TRUE(engine.printed_errors().empty());
		EXPECT_EQ(engine.initialization_record().minimum_initialization_level, GDEXTENSION_INITIALIZATION_SCENE);
		engine.initialize_all_levels();
		EXPECT_TRUE(engine.has_class("DaubwellRaster"));
	} else {
		// The whole list is compared: a second message after the right one would fail.
		EXPECT_EQ(engine.printed_errors(), std::vector<std::string>{ version.message });
		// A refused load leaves no callback to run, so initializing the levels afterwards must
		// register nothing.
		EXPECT_EQ(engine.initialization_record().initialize, nullptr);
		engine.initialize_all_levels();
		EXPECT_FALSE(engine.has_class("DaubwellRaster"));
	}
	// Errors the library prints and errors the engine records are separate lists; the second stays
	// empty even when the load is refused.
	EXPECT_TRUE(engine.engine_errors().empty());
}

// The cases catch a comparison of the parts one by one: 4.4.9 has a higher patch than 4.5.0 and
// 3.6.0 a higher minor, yet both are too old, while 5.0.0 has a lower minor and is new enough.
INSTANTIATE_TEST_SUITE_P(Versions, VersionCheck,
		testing::Values(VersionCase{ "Legacy40", legacy_engine(), false,
								"Cannot load a GDExtension built for Godot 4.1+ in Godot 4.0." },
				VersionCase{ "V3_6_0", engine_version(3, 6, 0), false,
						"Cannot load a GDExtension built for Godot 4.5.0 using an older version of Godot (3.6.0)." },
				VersionCase{ "V4_4_0", engine_version(4, 4, 0), false,
						"Cannot load a GDExtension built for Godot 4.5.0 using an older version of Godot (4.4.0)." },
				VersionCase{ "V4_4_9", engine_version(4, 4, 9), false,
						"Cannot load a GDExtension built for Godot 4.5.0 using an older version of Godot (4.4.9)." },
				VersionCase{ "V4_5_0", engine_version(4, 5, 0), true, "" },
				VersionCase{ "V4_5_3", engine_version(4, 5, 3), true, "" },
				VersionCase{ "V4_6_0", engine_version(4, 6, 0), true, "" },
				VersionCase{ "V5_0_0", engine_version(5, 0, 0), true, "" }),
		[](const testing::TestParamInfo<VersionCase> &p_info) { return std::string(p_info.param.label); });

TEST(InterfaceLookup, MissingPrintErrorIsReportedOnStandardOutput) {
	EngineConfig config;
	config.hidden_functions = { "print_error" };
	Engine engine(config);
	// Capturing begins once the engine is built and ends before the first check, so a failure
	// message from the test still reaches the real output.
	StdoutCapture capture;
	const bool loaded = engine.load_extension(DAUBWELL_LIBRARY_PATH);
	const std::string printed = capture.finish();
	EXPECT_FALSE(loaded);
	// Without print_error the library has no engine function to report with, so the line goes to
	// standard output, with a prefix and line end of its own; the engine's list stays empty.
	EXPECT_EQ(printed, "ERROR: Unable to load GDExtension interface function print_error().\n");
	EXPECT_TRUE(engine.printed_errors().empty());
}

// Takes one interface function away at a time; the load must fail and name it.
class HiddenFunction : public testing::TestWithParam<const char *> {};

TEST_P(HiddenFunction, IsNamedInTheRefusal) {
	EngineConfig config;
	config.hidden_functions = { GetParam() };
	Engine engine(config);
	EXPECT_FALSE(engine.load_extension(DAUBWELL_LIBRARY_PATH));
	EXPECT_EQ(engine.printed_errors(),
			std::vector<std::string>{
					std::string("Unable to load GDExtension interface function ") + GetParam() + "()" });
	engine.initialize_all_levels();
	EXPECT_FALSE(engine.has_class("DaubwellRaster"));
}

INSTANTIATE_TEST_SUITE_P(Functions, HiddenFunction,
		testing::Values("get_godot_version2", "mem_alloc", "classdb_register_extension_class5",
				"object_method_bind_ptrcall", "packed_byte_array_operator_index"),
		[](const testing::TestParamInfo<const char *> &p_info) { return std::string(p_info.param); });

// Loads the library but initializes no level, which each test does for itself as far as it needs.
class LoadedLibrary : public testing::Test {
protected:
	void SetUp() override { ASSERT_TRUE(engine.load_extension(DAUBWELL_LIBRARY_PATH)) << engine.load_error(); }
	void TearDown() override { EXPECT_TRUE(engine.engine_errors().empty()) << engine.engine_errors().front(); }
	Engine engine;
};

TEST_F(LoadedLibrary, OnlyTheSceneLevelRegistersTheClass) {
	const GDExtensionInitialization &record = engine.initialization_record();
	ASSERT_EQ(record.minimum_initialization_level, GDEXTENSION_INITIALIZATION_SCENE);
	ASSERT_NE(record.initialize, nullptr);
	ASSERT_NE(record.deinitialize, nullptr);

	engine.initialize_level(GDEXTENSION_INITIALIZATION_CORE);
	engine.initialize_level(GDEXTENSION_INITIALIZATION_SERVERS);
	EXPECT_FALSE(engine.has_class("DaubwellRaster")) << "the engine skips levels below the minimum";
	// An engine that ignored the minimum would still get nothing registered.
	for (GDExtensionInitializationLevel level :
			{ GDEXTENSION_INITIALIZATION_CORE, GDEXTENSION_INITIALIZATION_SERVERS }) {
		// Calls the callbacks directly, past the engine's own check of the minimum level. Each
		// initialize is paired with its deinitialize, so a level leaves nothing behind for the
		// next.
		record.initialize(record.userdata, level);
		record.deinitialize(record.userdata, level);
		EXPECT_FALSE(engine.has_class("DaubwellRaster")) << "level " << level;
	}
	// The editor level is above the minimum, so the engine does pass it on, and the library itself
	// has to ignore it. It is taken down again before the scene level goes up.
	engine.initialize_level(GDEXTENSION_INITIALIZATION_EDITOR);
	EXPECT_FALSE(engine.has_class("DaubwellRaster"));
	engine.deinitialize_level(GDEXTENSION_INITIALIZATION_EDITOR);

	engine.initialize_level(GDEXTENSION_INITIALIZATION_SCENE);
	ASSERT_TRUE(engine.has_class("DaubwellRaster"));
	EXPECT_EQ(engine.find_extension_class("DaubwellRaster")->registered_at_level, GDEXTENSION_INITIALIZATION_SCENE);
}

TEST_F(LoadedLibrary, RegistersDaubwellRasterWithItsFlags) {
	engine.initialize_all_levels();
	const ClassDescription *raster = engine.find_extension_class("DaubwellRaster");
	ASSERT_NE(raster, nullptr);
	EXPECT_EQ(raster->name, "DaubwellRaster");
	EXPECT_EQ(raster->parent, "RefCounted");
	EXPECT_FALSE(raster->is_virtual);
	EXPECT_FALSE(raster->is_abstract);
	EXPECT_TRUE(raster->is_exposed);
	EXPECT_FALSE(raster->is_runtime);
	EXPECT_FALSE(raster->has_icon);
	EXPECT_EQ(raster->registered_at_level, GDEXTENSION_INITIALIZATION_SCENE);

	ObjectRef object = engine.instantiate("DaubwellRaster");
	ASSERT_FALSE(object.is_null());
	EXPECT_EQ(Engine::class_of(object), "DaubwellRaster");
	// One reference, held by the local variable: creation must not leave an extra one, which would
	// keep the object alive for good.
	EXPECT_EQ(Engine::reference_count(object), 1);
}

TEST_F(LoadedLibrary, DescribesBlendSpansAsBound) {
	engine.initialize_all_levels();
	const ClassDescription *raster = engine.find_extension_class("DaubwellRaster");
	ASSERT_NE(raster, nullptr);
	// A method added to the class has to be added to this test too.
	ASSERT_EQ(raster->methods.size(), 1u);
	const MethodDescription *method = raster->find_method("blend_spans");
	ASSERT_NE(method, nullptr);
	EXPECT_EQ(method->flags, uint32_t(GDEXTENSION_METHOD_FLAG_NORMAL));
	// No defaults, so a script passes all six arguments.
	EXPECT_EQ(method->default_argument_count, 0u);
	ASSERT_TRUE(method->has_return_value);

	constexpr uint32_t USAGE_DEFAULT = 6;
	constexpr uint32_t HINT_RESOURCE_TYPE = 17;
	// What one argument or the return value must look like; usage is not a column because it is
	// the same for all of them.
	struct Row {
		GDExtensionVariantType type;
		const char *name;
		uint32_t hint;
		const char *hint_string;
		const char *class_name;
		GDExtensionClassMethodArgumentMetadata metadata;
	};
	const Row returned{ GDEXTENSION_VARIANT_TYPE_BOOL, "", 0, "", "", GDEXTENSION_METHOD_ARGUMENT_METADATA_NONE };
	const Row arguments[] = {
		{ GDEXTENSION_VARIANT_TYPE_OBJECT, "image", HINT_RESOURCE_TYPE, "Image", "Image",
				GDEXTENSION_METHOD_ARGUMENT_METADATA_NONE },
		{ GDEXTENSION_VARIANT_TYPE_PACKED_FLOAT64_ARRAY, "spans", 0, "", "",
				GDEXTENSION_METHOD_ARGUMENT_METADATA_NONE },
		{ GDEXTENSION_VARIANT_TYPE_COLOR, "color", 0, "", "", GDEXTENSION_METHOD_ARGUMENT_METADATA_NONE },
		{ GDEXTENSION_VARIANT_TYPE_FLOAT, "opacity", 0, "", "", GDEXTENSION_METHOD_ARGUMENT_METADATA_REAL_IS_DOUBLE },
		{ GDEXTENSION_VARIANT_TYPE_INT, "seed", 0, "", "", GDEXTENSION_METHOD_ARGUMENT_METADATA_INT_IS_INT64 },
		{ GDEXTENSION_VARIANT_TYPE_BOOL, "erase", 0, "", "", GDEXTENSION_METHOD_ARGUMENT_METADATA_NONE },
	};
	auto expect_row = [&](const PropertyDescription &p_seen, const Row &p_row) {
		SCOPED_TRACE(std::string("property '") + p_row.name + "'");
		EXPECT_EQ(p_seen.type, p_row.type);
		EXPECT_EQ(p_seen.name, p_row.name);
		EXPECT_EQ(p_seen.hint, p_row.hint);
		EXPECT_EQ(p_seen.hint_string, p_row.hint_string);
		EXPECT_EQ(p_seen.class_name, p_row.class_name);
		EXPECT_EQ(p_seen.usage, USAGE_DEFAULT);
		EXPECT_EQ(p_seen.metadata, p_row.metadata);
	};
	expect_row(method->return_value, returned);
	// Fatal, since the loop below uses one index for both lists.
	ASSERT_EQ(method->arguments.size(), std::size(arguments));
	for (size_t i = 0; i < std::size(arguments); ++i) {
		expect_row(method->arguments[i], arguments[i]);
	}
}

TEST_F(LoadedLibrary, ReportsTheClassesItUsesToTheEditor) {
	engine.initialize_all_levels();
	const std::vector<std::string> used = engine.classes_used_report();
	for (const char *name : { "RefCounted", "Image", "DaubwellRaster" }) {
		// Looks for each name rather than comparing lists, so the report may hold further classes.
		EXPECT_NE(std::find(used.begin(), used.end(), name), used.end()) << name;
	}
}

TEST_F(LoadedLibrary, TheTextFormIsTheClassNameAndTheInstanceId) {
	engine.initialize_all_levels();
	ObjectRef raster = engine.instantiate("DaubwellRaster");
	ASSERT_FALSE(raster.is_null());
	// The id differs between objects, so the text is built from the one the engine gave: an id of
	// 42 would put #42 after the class name.
	EXPECT_EQ(Engine::text_form(raster), "<DaubwellRaster#" + std::to_string(Engine::instance_id(raster)) + ">");
}

TEST_F(LoadedLibrary, UnregistersTheClassWhenTheSceneLevelGoes) {
	engine.initialize_all_levels();
	engine.deinitialize_level(GDEXTENSION_INITIALIZATION_EDITOR);
	EXPECT_TRUE(engine.has_class("DaubwellRaster"));
	engine.deinitialize_level(GDEXTENSION_INITIALIZATION_SCENE);
	EXPECT_FALSE(engine.has_class("DaubwellRaster"));
	EXPECT_EQ(engine.find_extension_class("DaubwellRaster"), nullptr);
}

TEST_F(LoadedLibrary, SecondEntryCallAnswersTrueWithoutLookingUpAgain) {
	const int64_t lookups = engine.interface_lookups();
	ASSERT_GT(lookups, 0);
	ASSERT_TRUE(engine.call_entry_again());
	EXPECT_EQ(engine.interface_lookups(), lookups);
	// The record must still hold its level and callback after the second call, since the levels
	// are initialized through it.
	const GDExtensionInitialization &record = engine.initialization_record();
	EXPECT_EQ(record.minimum_initialization_level, GDEXTENSION_INITIALIZATION_SCENE);
	ASSERT_NE(record.initialize, nullptr);
	engine.initialize_all_levels();
	EXPECT_TRUE(engine.has_class("DaubwellRaster"));
}

TEST(LibraryLifetime, NothingIsLeftOnceObjectsAreFreedAndTheLibraryUnloaded) {
	// The count is for the whole process, so later checks compare with this start instead of with
	// zero.
	const int64_t allocations_before = Engine::live_allocations();
	{
		Engine engine;
		ASSERT_TRUE(engine.load_extension(DAUBWELL_LIBRARY_PATH));
		engine.initialize_all_levels();
		{
			// This block ends the objects' lives before the library is unloaded.
			ObjectRef raster = engine.instantiate("DaubwellRaster");
			ObjectRef image = rgba_image(engine, 8, 4);
			// Shows that the counter sees the raster's memory; otherwise the leak checks below
			// could pass without measuring anything.
			EXPECT_GT(Engine::live_allocations(), allocations_before) << "the instance comes from mem_alloc";
			EXPECT_TRUE(answered_true(engine.call(raster, "blend_spans", blend_args(image, full_row_span(1, 8)))));
			EXPECT_TRUE(answered_true(engine.ptrcall(raster, "blend_spans", blend_args(image, full_row_span(2, 8)))));
			EXPECT_TRUE(answered_false(engine.call(raster, "blend_spans", blend_args(ObjectRef(), {}))));
		}
		EXPECT_EQ(Engine::live_objects(), 0);
		engine.unload_extension();
		// Checked once with the engine still alive and again after it is gone: the first shows
		// that unloading the library gives its memory back, the second that the engine does too.
		EXPECT_EQ(Engine::live_allocations(), allocations_before);
		EXPECT_TRUE(engine.engine_errors().empty()) << engine.engine_errors().front();
	}
	EXPECT_EQ(Engine::live_allocations(), allocations_before);
}

TEST(LibraryLifetime, ASecondLoadStartsWithFreshBindingState) {
	for (int load = 1; load <= 2; ++load) {
		SCOPED_TRACE("load " + std::to_string(load));
		Engine engine;
		ASSERT_TRUE(engine.load_extension(DAUBWELL_LIBRARY_PATH)) << engine.load_error();
		engine.initialize_all_levels();
		const ClassDescription *raster = engine.find_extension_class("DaubwellRaster");
		ASSERT_NE(raster, nullptr);
		// The method-binding step runs once per loaded library: a library that
		// stayed mapped would bind nothing the second time.
		EXPECT_NE(raster->find_method("blend_spans"), nullptr);
		ObjectRef object = engine.instantiate("DaubwellRaster");
		ObjectRef image = rgba_image(engine, 4, 4);
		EXPECT_TRUE(answered_true(engine.call(object, "blend_spans", blend_args(image, full_row_span(0, 4)))));
		// Both would otherwise live to the end of the round, past the unloading of the library.
		object.reset();
		image.reset();
		engine.unload_extension();
		EXPECT_TRUE(engine.engine_errors().empty()) << engine.engine_errors().front();
	}
}

// A file's bytes: p_size of them from p_offset on, or null where they run past its end.
struct FileBytes {
	// A file that cannot be read leaves the bytes empty, so a header asked for at offset 0 comes
	// back null and the readers below report a failure.
	explicit FileBytes(const std::string &p_path) {
		std::ifstream file(p_path, std::ios::binary);
		bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
	}
	const char *at(uint64_t p_offset, uint64_t p_size) const {
		// Subtracts instead of adding, since offset plus size from a damaged file could wrap
		// around. In a 100-byte file, offset 90 with size 10 is in range and size 11 is null.
		return p_offset <= bytes.size() && p_size <= bytes.size() - p_offset ? bytes.data() + p_offset : nullptr;
	}
	std::vector<char> bytes;
};

#if defined(_WIN32)
// Names in the DLL's export table.
std::vector<std::string> defined_dynamic_symbols(const std::string &p_path) {
	const FileBytes file(p_path);
	auto at = [&file](uint64_t p_offset, uint64_t p_size) { return file.at(p_offset, p_size); };
	std::vector<std::string> names;
	const auto *dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(at(0, sizeof(IMAGE_DOS_HEADER)));
	const auto *headers = dos
			? reinterpret_cast<const IMAGE_NT_HEADERS64 *>(at(uint64_t(dos->e_lfanew), sizeof(IMAGE_NT_HEADERS64)))
			: nullptr;
	// headers is null whenever dos is, so testing it first covers both before either is read.
	if (!headers || dos->e_magic != IMAGE_DOS_SIGNATURE || headers->Signature != IMAGE_NT_SIGNATURE ||
			headers->OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR64_MAGIC) {
		ADD_FAILURE() << p_path << " is not a 64-bit PE file";
		return names;
	}
	// The section table follows the optional header, whose length is taken from the file header
	// and not from the struct.
	const auto *sections = reinterpret_cast<const IMAGE_SECTION_HEADER *>(at(uint64_t(dos->e_lfanew) +
					offsetof(IMAGE_NT_HEADERS64, OptionalHeader) + headers->FileHeader.SizeOfOptionalHeader,
			uint64_t(headers->FileHeader.NumberOfSections) * sizeof(IMAGE_SECTION_HEADER)));
	// The file's bytes at a relative virtual address.
	auto at_address = [&](uint32_t p_address, uint64_t p_size) -> const char * {
		for (int i = 0; sections && i < headers->FileHeader.NumberOfSections; ++i) {
			const IMAGE_SECTION_HEADER &section = sections[i];
			// The first test keeps the unsigned subtraction from wrapping. With a section at
			// address 0x1000 and raw data at 0x400, address 0x1010 is read at file offset 0x410.
			if (p_address >= section.VirtualAddress && p_address - section.VirtualAddress < section.SizeOfRawData) {
				return at(uint64_t(section.PointerToRawData) + (p_address - section.VirtualAddress), p_size);
			}
		}
		return nullptr;
	};
	const IMAGE_DATA_DIRECTORY &exports = headers->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
	// A library without an export table gives null here and so an empty list, without a failure of
	// its own.
	const auto *directory = exports.Size != 0 ? reinterpret_cast<const IMAGE_EXPORT_DIRECTORY *>(at_address(
														exports.VirtualAddress, sizeof(IMAGE_EXPORT_DIRECTORY)))
											  : nullptr;
	const auto *name_addresses = directory ? reinterpret_cast<const uint32_t *>(at_address(
													 directory->AddressOfNames, uint64_t(directory->NumberOfNames) * 4))
										   : nullptr;
	for (uint32_t k = 0; name_addresses && k < directory->NumberOfNames; ++k) {
		if (const char *name = at_address(name_addresses[k], 1)) {
			names.emplace_back(name);
		}
	}
	// Exports by number alone would be entry points too.
	if (directory && directory->NumberOfFunctions != directory->NumberOfNames) {
		// Three functions with one name add the entry (2 exports without a name), which makes the
		// list unequal to the single expected name.
		names.emplace_back("(" + std::to_string(directory->NumberOfFunctions - directory->NumberOfNames) +
				" exports without a name)");
	}
	return names;
}
#else
// Names of the defined symbols in the file's dynamic symbol table.
std::vector<std::string> defined_dynamic_symbols(const std::string &p_path) {
	const FileBytes file(p_path);
	auto at = [&file](uint64_t p_offset, uint64_t p_size) { return file.at(p_offset, p_size); };
	std::vector<std::string> names;
	const Elf64_Ehdr *header = reinterpret_cast<const Elf64_Ehdr *>(at(0, sizeof(Elf64_Ehdr)));
	if (!header || std::memcmp(header->e_ident, ELFMAG, SELFMAG) != 0 || header->e_ident[EI_CLASS] != ELFCLASS64) {
		ADD_FAILURE() << p_path << " is not a 64-bit ELF file";
		return names;
	}
	const Elf64_Shdr *sections =
			reinterpret_cast<const Elf64_Shdr *>(at(header->e_shoff, uint64_t(header->e_shnum) * sizeof(Elf64_Shdr)));
	for (int i = 0; sections && i < header->e_shnum; ++i) {
		// sh_link is the index of the symbol table's string table, so it is checked before it is
		// used below.
		if (sections[i].sh_type != SHT_DYNSYM || sections[i].sh_link >= header->e_shnum) {
			continue;
		}
		const Elf64_Shdr &strings = sections[sections[i].sh_link];
		const char *string_table = at(strings.sh_offset, strings.sh_size);
		const Elf64_Sym *symbols = reinterpret_cast<const Elf64_Sym *>(at(sections[i].sh_offset, sections[i].sh_size));
		// The count comes from the section's size: at 24 bytes a symbol, 240 bytes hold 10.
		for (uint64_t k = 0; symbols && string_table && k < sections[i].sh_size / sizeof(Elf64_Sym); ++k) {
			// Undefined symbols are imports and offset 0 means no name; both are left out, as is a
			// name that would start past the string table.
			if (symbols[k].st_shndx != SHN_UNDEF && symbols[k].st_name != 0 && symbols[k].st_name < strings.sh_size) {
				names.emplace_back(string_table + symbols[k].st_name);
			}
		}
	}
	return names;
}
#endif

TEST(ExportedSymbols, DaubwellInitIsTheOnlyOne) {
	// Compares the whole list, so a symbol that leaks out of the library fails as surely as a
	// missing entry point.
	EXPECT_EQ(defined_dynamic_symbols(DAUBWELL_LIBRARY_PATH), std::vector<std::string>{ "daubwell_init" });
}

} // namespace
