#pragma once

/*
 * The networking kit's C interface. Every component offers the same seven entry points under its
 * own name (IPWorks_HTTP_Create, IPWorks_FTP_Set, ...); a component instance is an opaque handle.
 *
 * Values cross the interface as the kit's callers have always passed them:
 * - Set: a text is a pointer to NUL-terminated UTF-8 with length 0 (a null pointer is no text);
 *   bytes are a pointer and their count; an integer is the value itself in place of the pointer;
 *   a 64-bit integer is the address of the value.
 * - Get: returns a text pointer owned by the component (valid until the next Get on it), or an
 *   integer in place of the pointer; bytes also give their count through length, a 64-bit integer
 *   comes back through value.
 * - Do: values and lengths are arrays of count entries, texts with length 0. A method may write an
 *   answer text back into an entry (a pointer owned by the component).
 * - Every call but Get returns a result code, 0 on success; GetLastError and GetLastErrorCode
 *   describe the last Set or Do on the handle, or a Get that failed since (a Get that succeeds
 *   leaves them as they are, so that they still tell how the last request went).
 * - A method may be concurrent (an interrupt): another thread may call it while an operation
 *   runs on the handle; it leaves the last error as it is.
 *
 * Events: the component calls the callback given to Create, on the thread of the call that causes
 * the event, with the context given to Create, the event id counted from 1 and the event's values
 * laid out as for Do (integers in place, 64-bit integers and bytes by address, texts as pointers).
 * The callback may write integer in/out values back into their entries, and text values through
 * IPWorks_EvtStr. It returns 0 to let the operation go on; any other value makes the component
 * abort the operation with IPWORKS_ERROR_ABORTED_BY_EVENT.
 */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(IPWORKS_BUILDING)
#define IPWORKS_API __attribute__((visibility("default")))
#else
#define IPWORKS_API
#endif

typedef int (*IPWorksEventCallback)(void* context, int eventId, int count, void** values, int* lengths,
                                    void* reserved);

/* Result codes of the kit's own framework; the components add the codes of their protocols. */
enum {
    IPWORKS_OK = 0,
    IPWORKS_ERROR_UNKNOWN_PROPERTY = 901,
    IPWORKS_ERROR_UNKNOWN_METHOD = 902,
    IPWORKS_ERROR_INVALID_VALUE = 903,
    IPWORKS_ERROR_UNKNOWN_SETTING = 904,
    IPWORKS_ERROR_READ_ONLY = 905,
    IPWORKS_ERROR_WRITE_ONLY = 906,
    IPWORKS_ERROR_UNAVAILABLE = 907,
    IPWORKS_ERROR_ABORTED_BY_EVENT = 908,
    IPWORKS_ERROR_INTERNAL = 909,
    IPWORKS_ERROR_INVALID_HANDLE = 910,
    IPWORKS_ERROR_NO_EVENT = 911
};

/* IPWorks_EvtStr modes and the one text encoding of the kit. */
enum { IPWORKS_EVTSTR_READ = 0, IPWORKS_EVTSTR_WRITE = 1, IPWORKS_ENCODING_UTF8 = 1 };

#define IPWORKS_DECLARE_ENTRY_POINTS(Name)                                                                   \
    IPWORKS_API void* IPWorks_##Name##_Create(IPWorksEventCallback callback, void* context);                 \
    IPWORKS_API int IPWorks_##Name##_Destroy(void* component);                                               \
    IPWORKS_API int IPWorks_##Name##_Set(void* component, int property, int index, const void* value,        \
                                         int length);                                                        \
    IPWORKS_API void* IPWorks_##Name##_Get(void* component, int property, int index, int* length,            \
                                           int64_t* value);                                                  \
    IPWORKS_API int IPWorks_##Name##_Do(void* component, int method, int count, void** values, int* lengths, \
                                        int64_t* result);                                                    \
    IPWORKS_API const char* IPWorks_##Name##_GetLastError(void* component);                                  \
    IPWORKS_API int IPWorks_##Name##_GetLastErrorCode(void* component);

/* Every component of the kit, in one list for code that handles them all alike. */
#define IPWORKS_COMPONENTS(X) \
    X(HTTP)                   \
    X(WebUpload)              \
    X(FTP)                    \
    X(MIME)                   \
    X(HTMLMailer)             \
    X(OAuth)                  \
    X(WebSocket)              \
    X(UDPPort)                \
    X(Ping)                   \
    X(DNS)                    \
    X(LDAP)

IPWORKS_COMPONENTS(IPWORKS_DECLARE_ENTRY_POINTS)

/*
 * Reads or writes a text value of the event being delivered. entry is the address of the value's
 * slot in the event's values array. IPWORKS_EVTSTR_READ stores the text pointer at value (a
 * const char**); IPWORKS_EVTSTR_WRITE copies the NUL-terminated text at value into storage the kit
 * keeps until the callback returns and points the slot at it. Only UTF-8 is offered. Returns a
 * result code; writing outside an event gives IPWORKS_ERROR_NO_EVENT.
 */
IPWORKS_API int IPWorks_EvtStr(void* entry, int mode, void* value, int encoding);

#ifdef __cplusplus
}
#endif
