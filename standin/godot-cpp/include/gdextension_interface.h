/*
 * Stand-in for the engine's C extension interface, written for daubwell's
 * test bed. It declares only the subset of types and interface functions that
 * the stand-in binding layer looks up and the stand-in engine answers. Names
 * follow the engine's interface so that the library's sources compile
 * unchanged against the real binding layer; the layout of every opaque value
 * is private to the stand-in engine.
 *
 * Opaque value sizes (bytes), as the engine's 64-bit builds use them:
 *   Variant 24, String 8, StringName 8, PackedByteArray 16,
 *   PackedFloat64Array 16, engine object reference (Ref<T> in the engine) 8.
 */
#ifndef GDEXTENSION_INTERFACE_H
#define GDEXTENSION_INTERFACE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Truth values cross the boundary as one byte, so both sides agree on their size without relying
   on how a compiler lays out bool or an enum. */
typedef uint8_t GDExtensionBool;
typedef int64_t GDExtensionInt;
typedef uint64_t GDObjectInstanceID;

/* These handles are plain void pointers, so the compiler cannot tell a Variant from a String;
   const is the one difference it checks. The Uninitialized forms mark storage that the callee
   constructs a value in. Passing a live value there overwrites it without running its destructor. */
typedef void *GDExtensionVariantPtr;
typedef const void *GDExtensionConstVariantPtr;
typedef void *GDExtensionUninitializedVariantPtr;
typedef void *GDExtensionStringNamePtr;
typedef const void *GDExtensionConstStringNamePtr;
typedef void *GDExtensionUninitializedStringNamePtr;
typedef void *GDExtensionStringPtr;
typedef const void *GDExtensionConstStringPtr;
typedef void *GDExtensionUninitializedStringPtr;
typedef void *GDExtensionObjectPtr;
typedef const void *GDExtensionConstObjectPtr;
typedef void *GDExtensionUninitializedObjectPtr;
/* Points at a value in its own native layout, not wrapped in a Variant. The pointer carries no
   type, so caller and callee must agree on it beforehand, for instance through the variant type
   used to fetch the function. */
typedef void *GDExtensionTypePtr;
typedef const void *GDExtensionConstTypePtr;
typedef void *GDExtensionUninitializedTypePtr;
typedef const void *GDExtensionMethodBindPtr;
/* Points at a reference holding an object, not at the object itself. Convert with the RefGetObject
   and RefSetObject functions; casting it to GDExtensionObjectPtr would treat the reference's
   storage as the object. */
typedef void *GDExtensionRefPtr;
typedef const void *GDExtensionConstRefPtr;
/* The extension's own half of an object, while GDExtensionObjectPtr is the engine's half.
   ObjectSetInstance ties the two together, and class callbacks then receive this pointer. */
typedef void *GDExtensionClassInstancePtr;
typedef void *GDExtensionClassLibraryPtr;
typedef void *GDExtensionPropertyListPtr;

/* Values are implicit and count up from 0: NIL is 0, INT is 2, OBJECT is 24. Inserting or
   reordering an entry shifts those after it, and a library compiled earlier would then name the
   wrong types. */
typedef enum {
	GDEXTENSION_VARIANT_TYPE_NIL,
	GDEXTENSION_VARIANT_TYPE_BOOL,
	GDEXTENSION_VARIANT_TYPE_INT,
	GDEXTENSION_VARIANT_TYPE_FLOAT,
	GDEXTENSION_VARIANT_TYPE_STRING,
	GDEXTENSION_VARIANT_TYPE_VECTOR2,
	GDEXTENSION_VARIANT_TYPE_VECTOR2I,
	GDEXTENSION_VARIANT_TYPE_RECT2,
	GDEXTENSION_VARIANT_TYPE_RECT2I,
	GDEXTENSION_VARIANT_TYPE_VECTOR3,
	GDEXTENSION_VARIANT_TYPE_VECTOR3I,
	GDEXTENSION_VARIANT_TYPE_TRANSFORM2D,
	GDEXTENSION_VARIANT_TYPE_VECTOR4,
	GDEXTENSION_VARIANT_TYPE_VECTOR4I,
	GDEXTENSION_VARIANT_TYPE_PLANE,
	GDEXTENSION_VARIANT_TYPE_QUATERNION,
	GDEXTENSION_VARIANT_TYPE_AABB,
	GDEXTENSION_VARIANT_TYPE_BASIS,
	GDEXTENSION_VARIANT_TYPE_TRANSFORM3D,
	GDEXTENSION_VARIANT_TYPE_PROJECTION,
	GDEXTENSION_VARIANT_TYPE_COLOR,
	GDEXTENSION_VARIANT_TYPE_STRING_NAME,
	GDEXTENSION_VARIANT_TYPE_NODE_PATH,
	GDEXTENSION_VARIANT_TYPE_RID,
	GDEXTENSION_VARIANT_TYPE_OBJECT,
	GDEXTENSION_VARIANT_TYPE_CALLABLE,
	GDEXTENSION_VARIANT_TYPE_SIGNAL,
	GDEXTENSION_VARIANT_TYPE_DICTIONARY,
	GDEXTENSION_VARIANT_TYPE_ARRAY,
	GDEXTENSION_VARIANT_TYPE_PACKED_BYTE_ARRAY,
	GDEXTENSION_VARIANT_TYPE_PACKED_INT32_ARRAY,
	GDEXTENSION_VARIANT_TYPE_PACKED_INT64_ARRAY,
	GDEXTENSION_VARIANT_TYPE_PACKED_FLOAT32_ARRAY,
	GDEXTENSION_VARIANT_TYPE_PACKED_FLOAT64_ARRAY,
	GDEXTENSION_VARIANT_TYPE_PACKED_STRING_ARRAY,
	GDEXTENSION_VARIANT_TYPE_PACKED_VECTOR2_ARRAY,
	GDEXTENSION_VARIANT_TYPE_PACKED_VECTOR3_ARRAY,
	GDEXTENSION_VARIANT_TYPE_PACKED_COLOR_ARRAY,
	GDEXTENSION_VARIANT_TYPE_PACKED_VECTOR4_ARRAY,
	/* The number of types, 39, and not a type itself. A table indexed by variant type needs this
	   many entries. */
	GDEXTENSION_VARIANT_TYPE_VARIANT_MAX
} GDExtensionVariantType;

/* OK is 0, so a zero-filled GDExtensionCallError reads as success until a callee writes a failure
   into it. */
typedef enum {
	GDEXTENSION_CALL_OK,
	GDEXTENSION_CALL_ERROR_INVALID_METHOD,
	GDEXTENSION_CALL_ERROR_INVALID_ARGUMENT, /* expected is the variant type */
	GDEXTENSION_CALL_ERROR_TOO_MANY_ARGUMENTS, /* expected is the argument count */
	GDEXTENSION_CALL_ERROR_TOO_FEW_ARGUMENTS, /* expected is the argument count */
	GDEXTENSION_CALL_ERROR_INSTANCE_IS_NULL,
	GDEXTENSION_CALL_ERROR_METHOD_NOT_CONST,
} GDExtensionCallErrorType;

/* How to read the numbers depends on error, so check that first. An expected of 2 means type INT
   after INVALID_ARGUMENT, but two arguments after TOO_FEW_ARGUMENTS. */
typedef struct {
	GDExtensionCallErrorType error;
	int32_t argument;
	int32_t expected;
} GDExtensionCallError;

/* Each flag is a separate bit, so they combine with |: a normal const method is 1 | 4 = 5. Records
   store the result as uint32_t because such a combination need not be a named enumerator. */
typedef enum {
	GDEXTENSION_METHOD_FLAG_NORMAL = 1,
	GDEXTENSION_METHOD_FLAG_EDITOR = 2,
	GDEXTENSION_METHOD_FLAG_CONST = 4,
	GDEXTENSION_METHOD_FLAG_VIRTUAL = 8,
	GDEXTENSION_METHOD_FLAG_VARARG = 16,
	GDEXTENSION_METHOD_FLAG_STATIC = 32,
	GDEXTENSION_METHOD_FLAGS_DEFAULT = GDEXTENSION_METHOD_FLAG_NORMAL,
} GDExtensionClassMethodFlags;

/* Variant has one integer type and one float type, so this records the width behind them. An
   int32_t parameter is described as type INT with metadata INT_IS_INT32, and a float as type FLOAT
   with REAL_IS_FLOAT. */
typedef enum {
	GDEXTENSION_METHOD_ARGUMENT_METADATA_NONE,
	GDEXTENSION_METHOD_ARGUMENT_METADATA_INT_IS_INT8,
	GDEXTENSION_METHOD_ARGUMENT_METADATA_INT_IS_INT16,
	GDEXTENSION_METHOD_ARGUMENT_METADATA_INT_IS_INT32,
	GDEXTENSION_METHOD_ARGUMENT_METADATA_INT_IS_INT64,
	GDEXTENSION_METHOD_ARGUMENT_METADATA_INT_IS_UINT8,
	GDEXTENSION_METHOD_ARGUMENT_METADATA_INT_IS_UINT16,
	GDEXTENSION_METHOD_ARGUMENT_METADATA_INT_IS_UINT32,
	GDEXTENSION_METHOD_ARGUMENT_METADATA_INT_IS_UINT64,
	GDEXTENSION_METHOD_ARGUMENT_METADATA_REAL_IS_FLOAT,
	GDEXTENSION_METHOD_ARGUMENT_METADATA_REAL_IS_DOUBLE,
} GDExtensionClassMethodArgumentMetadata;

/* Levels are ordered: the engine brings them up from CORE to EDITOR and takes them down in
   reverse. What is set up at one level should be undone at the same level. */
typedef enum {
	GDEXTENSION_INITIALIZATION_CORE,
	GDEXTENSION_INITIALIZATION_SERVERS,
	GDEXTENSION_INITIALIZATION_SCENE,
	GDEXTENSION_INITIALIZATION_EDITOR,
	GDEXTENSION_MAX_INITIALIZATION_LEVEL,
} GDExtensionInitializationLevel;

/* The names and strings are held by pointer, so copying this record does not copy them. Whoever
   fills it must keep the values alive for as long as the receiver reads the record. */
typedef struct {
	GDExtensionVariantType type;
	GDExtensionStringNamePtr name;
	GDExtensionStringNamePtr class_name;
	uint32_t hint;
	GDExtensionStringPtr hint_string;
	uint32_t usage;
} GDExtensionPropertyInfo;

/* Embeds the return description by value, whereas GDExtensionClassMethodInfo points to it and has
   a separate has_return_value flag. The two records are not interchangeable. */
typedef struct {
	GDExtensionStringNamePtr name;
	GDExtensionPropertyInfo return_value;
	uint32_t flags;
	int32_t id;
	uint32_t argument_count;
	GDExtensionPropertyInfo *arguments;
	uint32_t default_argument_count;
	GDExtensionVariantPtr *default_arguments;
} GDExtensionMethodInfo;

/* Builtin type helpers. */
typedef void (*GDExtensionVariantFromTypeConstructorFunc)(
		GDExtensionUninitializedVariantPtr into, GDExtensionTypePtr from);
/* The reverse of the constructor above: it builds a native value from a Variant. Each function
   serves the one type it was fetched for, so into must have room for that type. */
typedef void (*GDExtensionTypeFromVariantConstructorFunc)(
		GDExtensionUninitializedTypePtr into, GDExtensionVariantPtr from);
/* No count is passed: the constructor chosen at lookup fixes how many sources are read. A shorter
   array would be read past its end. */
typedef void (*GDExtensionPtrConstructor)(
		GDExtensionUninitializedTypePtr target, const GDExtensionConstTypePtr *sources);
/* Ends the value's life but takes no size or allocator, so the storage around it remains the
   caller's to reuse or release. */
typedef void (*GDExtensionPtrDestructor)(GDExtensionTypePtr target);
typedef void (*GDExtensionPtrBuiltInMethod)(
		GDExtensionTypePtr target, const GDExtensionConstTypePtr *values, GDExtensionTypePtr answer, int value_count);

/* Instance bindings: the wrapper an extension keeps for an engine object. */
typedef void *(*GDExtensionInstanceBindingCreateCallback)(void *library_token, void *object);
typedef void (*GDExtensionInstanceBindingFreeCallback)(void *library_token, void *object, void *wrapper);
typedef GDExtensionBool (*GDExtensionInstanceBindingReferenceCallback)(
		void *library_token, void *wrapper, GDExtensionBool taking);

/* One set of callbacks for wrappers kept under a library token. Looking up a binding can call
   create_callback when the object has no wrapper for that token yet, so a lookup may allocate. */
typedef struct {
	GDExtensionInstanceBindingCreateCallback create_callback;
	GDExtensionInstanceBindingFreeCallback free_callback;
	GDExtensionInstanceBindingReferenceCallback reference_callback;
} GDExtensionInstanceBindingCallbacks;

/* Extension class callbacks. */
typedef GDExtensionBool (*GDExtensionClassSet)(
		GDExtensionClassInstancePtr instance, GDExtensionConstStringNamePtr property, GDExtensionConstVariantPtr value);
/* The return value says whether the property was handled, which keeps an unknown property distinct
   from one whose value is nil. The value itself goes out through value_out. */
typedef GDExtensionBool (*GDExtensionClassGet)(
		GDExtensionClassInstancePtr instance, GDExtensionConstStringNamePtr property, GDExtensionVariantPtr value_out);
typedef const GDExtensionPropertyInfo *(*GDExtensionClassGetPropertyList)(
		GDExtensionClassInstancePtr instance, uint32_t *length_out);
/* Counterpart of GDExtensionClassGetPropertyList. It gets the list and its length back, so the
   extension can release the entries without remembering the count, and the list must stay valid
   until this call. */
typedef void (*GDExtensionClassFreePropertyList2)(
		GDExtensionClassInstancePtr instance, const GDExtensionPropertyInfo *list, uint32_t length);
typedef GDExtensionBool (*GDExtensionClassPropertyCanRevert)(
		GDExtensionClassInstancePtr instance, GDExtensionConstStringNamePtr property);
typedef GDExtensionBool (*GDExtensionClassPropertyGetRevert)(
		GDExtensionClassInstancePtr instance, GDExtensionConstStringNamePtr property, GDExtensionVariantPtr value_out);
/* The record is not const, so the callback can change how the property is presented by editing it
   in place. */
typedef GDExtensionBool (*GDExtensionClassValidateProperty)(
		GDExtensionClassInstancePtr instance, GDExtensionPropertyInfo *property);
/* last_to_first gives the direction through the inheritance chain, so that teardown can run from
   the derived class to the base, opposite to setup. */
typedef void (*GDExtensionClassNotification2)(
		GDExtensionClassInstancePtr instance, int32_t notification, GDExtensionBool last_to_first);
typedef void (*GDExtensionClassToString)(
		GDExtensionClassInstancePtr instance, GDExtensionBool *valid_out, GDExtensionStringPtr text_out);
typedef void (*GDExtensionClassReference)(GDExtensionClassInstancePtr instance);
typedef void (*GDExtensionClassUnreference)(GDExtensionClassInstancePtr instance);
/* Takes native values, not Variants, and has no error output. The argument types must therefore
   already match the method's signature. */
typedef void (*GDExtensionClassCallVirtual)(
		GDExtensionClassInstancePtr instance, const GDExtensionConstTypePtr *values, GDExtensionTypePtr answer);
/* Returns the engine object, not the extension instance. An implementation constructs the engine
   parent, creates its own instance, links them with ObjectSetInstance and returns the parent. */
typedef GDExtensionObjectPtr (*GDExtensionClassCreateInstance2)(void *class_data, GDExtensionBool send_postinitialize);
typedef void (*GDExtensionClassFreeInstance)(void *class_data, GDExtensionClassInstancePtr instance);
/* Works the other way round from creation: the engine object already exists, and the callback
   returns a fresh extension instance for it, as when a library is reloaded. */
typedef GDExtensionClassInstancePtr (*GDExtensionClassRecreateInstance)(void *class_data, GDExtensionObjectPtr object);
typedef GDExtensionClassCallVirtual (*GDExtensionClassGetVirtual2)(
		void *class_data, GDExtensionConstStringNamePtr method, uint32_t signature_hash);
/* First half of a two-step alternative to GDExtensionClassGetVirtual2. The data returned here
   comes back as call_data in GDExtensionClassCallVirtualWithData, so the method can be resolved
   once and called many times. */
typedef void *(*GDExtensionClassGetVirtualCallData2)(
		void *class_data, GDExtensionConstStringNamePtr method, uint32_t signature_hash);
typedef void (*GDExtensionClassCallVirtualWithData)(GDExtensionClassInstancePtr instance,
		GDExtensionConstStringNamePtr method, void *call_data, const GDExtensionConstTypePtr *values,
		GDExtensionTypePtr answer);

/* Zero-fill this record before setting fields, so that callbacks left out are null and not stray
   addresses. Zero-filling also leaves is_exposed false, so a class meant to be visible has to set
   it. */
typedef struct {
	GDExtensionBool is_virtual;
	GDExtensionBool is_abstract;
	GDExtensionBool is_exposed;
	GDExtensionBool is_runtime;
	GDExtensionConstStringPtr icon_path;
	GDExtensionClassSet set_func;
	GDExtensionClassGet get_func;
	GDExtensionClassGetPropertyList get_property_list_func;
	GDExtensionClassFreePropertyList2 free_property_list_func;
	GDExtensionClassPropertyCanRevert property_can_revert_func;
	GDExtensionClassPropertyGetRevert property_get_revert_func;
	GDExtensionClassValidateProperty validate_property_func;
	GDExtensionClassNotification2 notification_func;
	GDExtensionClassToString to_string_func;
	GDExtensionClassReference reference_func;
	GDExtensionClassUnreference unreference_func;
	GDExtensionClassCreateInstance2 create_instance_func;
	GDExtensionClassFreeInstance free_instance_func;
	GDExtensionClassRecreateInstance recreate_instance_func;
	GDExtensionClassGetVirtual2 get_virtual_func;
	GDExtensionClassGetVirtualCallData2 get_virtual_call_data_func;
	GDExtensionClassCallVirtualWithData call_virtual_with_data_func;
	/* Comes back as class_data in the create, free, recreate and virtual lookup callbacks. What it
	   points to must outlive the class registration. */
	void *class_userdata;
} GDExtensionClassCreationInfo4;

/* Extension methods. */
typedef void (*GDExtensionClassMethodCall)(void *method_data, GDExtensionClassInstancePtr instance,
		const GDExtensionConstVariantPtr *values, GDExtensionInt value_count, GDExtensionVariantPtr answer,
		GDExtensionCallError *error_out);
/* Has neither an argument count nor an error record, so the count and types must have been checked
   before the call. */
typedef void (*GDExtensionClassMethodValidatedCall)(void *method_data, GDExtensionClassInstancePtr instance,
		const GDExtensionConstVariantPtr *values, GDExtensionVariantPtr answer);
typedef void (*GDExtensionClassMethodPtrCall)(void *method_data, GDExtensionClassInstancePtr instance,
		const GDExtensionConstTypePtr *values, GDExtensionTypePtr answer);

/* Describes one method with two ways in: call_func takes Variants and can report errors, while
   ptrcall_func takes native values and cannot. Either may be used for the same method, so both
   should behave alike. */
typedef struct {
	GDExtensionStringNamePtr name;
	/* Handed back as method_data on each call, which lets one generic pair of functions serve many
	   methods. */
	void *method_userdata;
	GDExtensionClassMethodCall call_func;
	GDExtensionClassMethodPtrCall ptrcall_func;
	uint32_t method_flags;
	GDExtensionBool has_return_value;
	GDExtensionPropertyInfo *return_value_info;
	GDExtensionClassMethodArgumentMetadata return_value_metadata;
	uint32_t argument_count;
	GDExtensionPropertyInfo *arguments_info;
	/* Runs parallel to arguments_info: entry i of both arrays describes the same parameter, and
	   both hold argument_count entries. */
	GDExtensionClassMethodArgumentMetadata *arguments_metadata;
	/* Defaults belong to the last parameters. With argument_count 3 and one default, that default
	   fills the third parameter, so callers must pass at least two. */
	uint32_t default_argument_count;
	GDExtensionVariantPtr *default_arguments;
} GDExtensionClassMethodInfo;

/* Library entry. */
typedef struct {
	GDExtensionInitializationLevel minimum_initialization_level;
	void *userdata;
	/* Runs once per level, not once per library, so the function must test level before
	   registering anything. configuration receives the userdata pointer above. */
	void (*initialize)(void *configuration, GDExtensionInitializationLevel level);
	void (*deinitialize)(void *configuration, GDExtensionInitializationLevel level);
} GDExtensionInitialization;

/* A generic function pointer whose signature says nothing about the real one. Cast it back to the
   exact matching type before calling; calling through a different type is undefined behaviour. */
typedef void (*GDExtensionInterfaceFunctionPtr)();
typedef GDExtensionInterfaceFunctionPtr (*GDExtensionInterfaceGetProcAddress)(const char *function_name);
/* The library's entry point. It should keep look_up and library for later calls, fill in
   record_out, and return nonzero on success or zero to report that loading failed. */
typedef GDExtensionBool (*GDExtensionInitializationFunction)(GDExtensionInterfaceGetProcAddress look_up,
		GDExtensionClassLibraryPtr library, GDExtensionInitialization *record_out);

typedef struct {
	uint32_t major;
	uint32_t minor;
	uint32_t patch;
	/* Packs the version for one-step comparison: 4.3.2 becomes 0x040302, or 262914. The order
	   holds while minor and patch stay below 256. */
	uint32_t hex; /* (major << 16) | (minor << 8) | patch */
	const char *status;
	const char *build;
	const char *hash;
	uint64_t timestamp;
	const char *string;
} GDExtensionGodotVersion2;

/* Interface functions looked up by name through GDExtensionInterfaceGetProcAddress.
 * The name to look up is the part after GDExtensionInterface, in snake_case. */

typedef void (*GDExtensionInterfaceGetGodotVersion2)(GDExtensionGodotVersion2 *version_out);

/* As an example of the naming rule, this one is looked up as mem_alloc. Blocks from it go back
   through MemFree, not the C library's free, since the two may use different heaps. */
typedef void *(*GDExtensionInterfaceMemAlloc)(size_t size);
/* The block may move, so replace each saved pointer to it with the returned one. */
typedef void *(*GDExtensionInterfaceMemRealloc)(void *block, size_t size);
typedef void (*GDExtensionInterfaceMemFree)(void *block);

typedef void (*GDExtensionInterfacePrintError)(
		const char *message, const char *function, const char *file, int32_t line, GDExtensionBool tell_editor);

/* Constructs a second, independent Variant. Both the copy and the source need their own
   VariantDestroy. */
typedef void (*GDExtensionInterfaceVariantNewCopy)(
		GDExtensionUninitializedVariantPtr into, GDExtensionConstVariantPtr from);
typedef void (*GDExtensionInterfaceVariantNewNil)(GDExtensionUninitializedVariantPtr into);
typedef void (*GDExtensionInterfaceVariantDestroy)(GDExtensionVariantPtr variant);
typedef GDExtensionVariantType (*GDExtensionInterfaceVariantGetType)(GDExtensionConstVariantPtr variant);
/* Returns a function and converts nothing itself. The result depends on the type alone, so it can
   be fetched once and kept. */
typedef GDExtensionVariantFromTypeConstructorFunc (*GDExtensionInterfaceGetVariantFromTypeConstructor)(
		GDExtensionVariantType type);
typedef GDExtensionTypeFromVariantConstructorFunc (*GDExtensionInterfaceGetVariantToTypeConstructor)(
		GDExtensionVariantType type);
typedef GDExtensionPtrConstructor (*GDExtensionInterfaceVariantGetPtrConstructor)(
		GDExtensionVariantType type, int32_t which);
typedef GDExtensionPtrDestructor (*GDExtensionInterfaceVariantGetPtrDestructor)(GDExtensionVariantType type);
/* The hash identifies the signature the caller was built for, so a method whose name stayed the
   same but whose parameters changed is not silently called with the wrong layout. */
typedef GDExtensionPtrBuiltInMethod (*GDExtensionInterfaceVariantGetPtrBuiltinMethod)(
		GDExtensionVariantType type, GDExtensionConstStringNamePtr method, GDExtensionInt signature_hash);

/* Reads each byte as one character. UTF-8 text passed here is garbled: the two bytes of é, C3 A9,
   become two characters. Use the UTF-8 variant below for text that may go beyond ASCII. */
typedef void (*GDExtensionInterfaceStringNewWithLatin1Chars)(GDExtensionUninitializedStringPtr into, const char *text);
typedef void (*GDExtensionInterfaceStringNewWithUtf8Chars)(GDExtensionUninitializedStringPtr into, const char *text);
/* room limits what is written to text_out, and the result is a length, not a status. A caller can
   thus measure first, allocate, and convert with a second call. */
typedef GDExtensionInt (*GDExtensionInterfaceStringToUtf8Chars)(
		GDExtensionConstStringPtr string, char *text_out, GDExtensionInt room);
/* A nonzero text_is_static promises that text stays valid for the rest of the program, so its
   pointer may be kept. Pass it for string literals, not for a temporary buffer. */
typedef void (*GDExtensionInterfaceStringNameNewWithLatin1Chars)(
		GDExtensionUninitializedStringNamePtr into, const char *text, GDExtensionBool text_is_static);

/* The pointer refers to the array's own storage, so do not keep it past a resize or the array's
   destruction. An empty array has no element 0 to ask for. */
typedef uint8_t *(*GDExtensionInterfacePackedByteArrayOperatorIndex)(GDExtensionTypePtr array, GDExtensionInt at);
typedef const uint8_t *(*GDExtensionInterfacePackedByteArrayOperatorIndexConst)(
		GDExtensionConstTypePtr array, GDExtensionInt at);
typedef double *(*GDExtensionInterfacePackedFloat64ArrayOperatorIndex)(GDExtensionTypePtr array, GDExtensionInt at);
typedef const double *(*GDExtensionInterfacePackedFloat64ArrayOperatorIndexConst)(
		GDExtensionConstTypePtr array, GDExtensionInt at);

/* The fast path into an engine method: no count, no conversion and no error report. values and
   answer must match the bound method's native types exactly. */
typedef void (*GDExtensionInterfaceObjectMethodBindPtrcall)(GDExtensionMethodBindPtr method,
		GDExtensionObjectPtr object, const GDExtensionConstTypePtr *values, GDExtensionTypePtr answer);
typedef void (*GDExtensionInterfaceObjectDestroy)(GDExtensionObjectPtr object);
typedef void *(*GDExtensionInterfaceObjectGetInstanceBinding)(
		GDExtensionObjectPtr object, void *library_token, const GDExtensionInstanceBindingCallbacks *callbacks);
/* Attaches a wrapper that already exists, so the engine does not need create_callback to make
   another for the same object and token. */
typedef void (*GDExtensionInterfaceObjectSetInstanceBinding)(GDExtensionObjectPtr object, void *library_token,
		void *wrapper, const GDExtensionInstanceBindingCallbacks *callbacks);
typedef void (*GDExtensionInterfaceObjectFreeInstanceBinding)(GDExtensionObjectPtr object, void *library_token);
typedef void (*GDExtensionInterfaceObjectSetInstance)(GDExtensionObjectPtr object,
		GDExtensionConstStringNamePtr extension_class, GDExtensionClassInstancePtr instance);
/* class_tag comes from ClassdbGetClassTag. The result is null when the object is not of that
   class, so test it before use. */
typedef GDExtensionObjectPtr (*GDExtensionInterfaceObjectCastTo)(GDExtensionConstObjectPtr object, void *class_tag);
/* An ID can be stored after the object is gone, unlike a pointer, which would dangle. */
typedef GDObjectInstanceID (*GDExtensionInterfaceObjectGetInstanceId)(GDExtensionConstObjectPtr object);

typedef GDExtensionObjectPtr (*GDExtensionInterfaceRefGetObject)(GDExtensionConstRefPtr reference);
typedef void (*GDExtensionInterfaceRefSetObject)(GDExtensionRefPtr reference, GDExtensionObjectPtr object);

typedef GDExtensionObjectPtr (*GDExtensionInterfaceClassdbConstructObject2)(GDExtensionConstStringNamePtr class_name);
typedef GDExtensionMethodBindPtr (*GDExtensionInterfaceClassdbGetMethodBind)(
		GDExtensionConstStringNamePtr class_name, GDExtensionConstStringNamePtr method, GDExtensionInt signature_hash);
typedef void *(*GDExtensionInterfaceClassdbGetClassTag)(GDExtensionConstStringNamePtr class_name);

/* The suffixes differ: registration function 5 takes creation record 4. Register a parent class
   before its children, because parent_name has to be known by then. */
typedef void (*GDExtensionInterfaceClassdbRegisterExtensionClass5)(GDExtensionClassLibraryPtr library,
		GDExtensionConstStringNamePtr class_name, GDExtensionConstStringNamePtr parent_name,
		const GDExtensionClassCreationInfo4 *creation);
/* The class must already be registered under class_name by the same library before methods are
   added to it. */
typedef void (*GDExtensionInterfaceClassdbRegisterExtensionClassMethod)(GDExtensionClassLibraryPtr library,
		GDExtensionConstStringNamePtr class_name, const GDExtensionClassMethodInfo *method);
/* Undo registrations in reverse, children before parents, so that no registered class is left with
   a missing parent. */
typedef void (*GDExtensionInterfaceClassdbUnregisterExtensionClass)(
		GDExtensionClassLibraryPtr library, GDExtensionConstStringNamePtr class_name);

/* The editor asks each library which classes it uses. */
typedef void (*GDExtensionEditorGetClassesUsedCallback)(GDExtensionTypePtr class_names);
/* The callback receives neither a library token nor user data, so the function itself has to know
   which library's classes it reports. */
typedef void (*GDExtensionInterfaceEditorRegisterGetClassesUsedCallback)(
		GDExtensionClassLibraryPtr library, GDExtensionEditorGetClassesUsedCallback report);

#ifdef __cplusplus
}
#endif

#endif /* GDEXTENSION_INTERFACE_H */
