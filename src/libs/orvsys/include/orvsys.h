// Platform layer: threads and their end-of-thread call, alertable sleep, the
// program-wide running flag, named mutexes and optional-symbol lookup; the
// standard-error reporter and the error texts are in orv_report.h.
//
// Errors: SUCCEED/FAIL (or TIMEOUT_ERROR) with the reason in a std::string&
// out-parameter; the few calls without one say where their message goes. A
// mutex that cannot be acquired or released ends the process: the one place
// this library does so.
#ifndef ORVSYS_H
#define ORVSYS_H

#include <cstddef>
#include <memory>
#include <span>
#include <string>

#include "orv_report.h"

// ---------------------------------------------------------------- identity

// The calling thread's number as written in log lines (Windows: the thread
// identifier; native: the kernel's thread id).
long orv_thread_number();
// The process identifier.
unsigned long orv_process_id();

// ---------------------------------------------------------------- threads

// A thread body: receives the argument given at start, returns the exit code.
using orv_thread_entry_t = unsigned (*)(void* arg);

// One started thread. Copies refer to the same thread; the native handle is
// closed when the last copy goes (the thread itself keeps running) or by
// orv_join_thread(), after which every copy is refused by the waits. An
// empty handle (nullptr) stands for a thread that could not be started.
struct orv_thread_state;
using orv_thread = std::shared_ptr<orv_thread_state>;

// No time limit for the waits below.
constexpr unsigned ORV_WAIT_INFINITE = 0xFFFFFFFFu;
// The most threads one wait can watch.
constexpr std::size_t ORV_WAIT_MAX_THREADS = 64;

// Starts a thread with the default stack size running entry(arg). On failure
// the handle stays empty, the reason is in error and FAIL is returned.
int orv_thread_create(orv_thread& thread, orv_thread_entry_t entry, void* arg, std::string& error);

// orv_thread_create() for the programs' worker threads: the body runs under
// the crash report (orv_run_with_crash_report()); a failure is logged at
// critical level ("failed to create a thread: %s") and leaves the handle
// empty.
void orv_start_thread(orv_thread_entry_t entry, void* arg, orv_thread& thread);

// Runs entry(arg) in the calling thread. On Windows an exception that nothing
// handles in this thread is written to the log as a crash report (the
// exception, the registers and a backtrace with symbols and source lines
// where the debug-help library gives them) before it goes on to end the
// process. The native build just calls.
unsigned orv_run_with_crash_report(orv_thread_entry_t entry, void* arg);

// Waits until the thread ends. SUCCEED when it has ended, TIMEOUT_ERROR when
// the time ran out first, FAIL (reason in error) for an empty handle.
int orv_thread_wait(const orv_thread& thread, unsigned timeout_ms, std::string& error);

// Waits until any one of the threads ends; index names the first ended one.
// Returns SUCCEED, TIMEOUT_ERROR, or FAIL (reason in error) when a handle is
// empty, the list is empty or longer than ORV_WAIT_MAX_THREADS.
int orv_thread_wait_any(std::span<const orv_thread> threads, unsigned timeout_ms, std::size_t& index,
		std::string& error);

// Waits until all of the threads have ended; results as orv_thread_wait_any().
int orv_thread_wait_all(std::span<const orv_thread> threads, unsigned timeout_ms, std::string& error);

// Waits without limit for the thread, takes its exit code and closes the
// handle (this copy becomes empty). A failing step writes "Error on thread waiting.
// [%s]", "Error on thread exit code receiving. [%s]" or "Error on thread
// closing. [%s]" to standard error and gives 0.
unsigned orv_join_thread(orv_thread& thread);

// ---------------------------------------------------------------- end-of-thread call

// Outcome of an alertable sleep.
enum class orv_wake
{
	timeout,  // the whole time passed
	ended     // the thread has been asked to end
};

// Asks the thread to end: the request is delivered the next time the thread
// is in an alertable sleep (at once if it is sleeping now), which then
// returns orv_wake::ended; the thread body is expected to return. SUCCEED, or
// FAIL with the reason in error.
int orv_thread_request_end(const orv_thread& thread, std::string& error);

// Sleeps up to ms milliseconds in the calling thread; returns early, with
// orv_wake::ended, once the thread has been asked to end (also when the
// request came before the sleep began).
orv_wake orv_sleep_alertable(unsigned ms);

// True once the calling thread has been asked to end and that request has
// been delivered (by an alertable sleep).
bool orv_thread_end_requested();

// ---------------------------------------------------------------- running flag

// Program-wide flag that tells every thread whether the program still runs;
// set at start. Safe to use from signal and console-control handlers.
bool orv_is_running();
void orv_set_running(bool running);

// ---------------------------------------------------------------- mutexes

// A mutex slot; ORV_MUTEX_NULL (empty) makes acquire and release do nothing.
// Windows: a mutex handle. Native: an entry of a process-wide registry of
// named mutexes (the per-process names make a wider scope unnecessary).
using orv_mutex_t = void*;
constexpr orv_mutex_t ORV_MUTEX_NULL = nullptr;

// Creates a mutex, initially not owned, in *mutex. name (UTF-8) may be null
// for an unnamed one; creating an existing name gives that same mutex.
// Failure writes "error on mutex creating: %s" to standard error and gives
// FAIL.
int orv_lock_create(orv_mutex_t* mutex, const char* name);

// Waits without limit for the mutex; the owner may acquire it again (each
// acquire needs its release). An abandoned mutex (its owner ended holding
// it) is an internal error, any other failure writes "[file:'%s',line:%d]
// lock failed: %s"; both end the process with status 1.
void orv_lock_acquire(const char* file, int line, orv_mutex_t mutex);
// Releases the mutex; failure (for example a thread that does not own it)
// writes "[file:'%s',line:%d] unlock failed: %s" and ends the process with
// status 1.
void orv_lock_release(const char* file, int line, orv_mutex_t mutex);

#define ORV_LOCK_ACQUIRE(mutex) orv_lock_acquire(__FILE__, __LINE__, (mutex))
#define ORV_LOCK_RELEASE(mutex) orv_lock_release(__FILE__, __LINE__, (mutex))

// Closes the mutex and empties the slot (an empty slot is left as it is).
// Failure writes "error on mutex destroying: %s" and gives FAIL.
int orv_lock_destroy(orv_mutex_t* mutex);

// The per-process mutex name "%s_PID_%lx" of stem and the process
// identifier in lower-case hexadecimal. A name over 260 characters is an
// internal error that ends the process with status 1.
std::string orv_lock_process_name(const char* stem);

// ---------------------------------------------------------------- optional symbols

// Whether a module that is not loaded yet may be loaded for a lookup.
enum class orv_module_load
{
	loaded_only,  // only modules the process has already loaded
	load          // load the module from the system directory when needed (it then stays loaded),
	              // never through the search path
};

// A module handle by name (Windows: "KERNEL32.DLL"; native: a shared
// object name such as "libc.so.6"), or nullptr.
void* orv_module_handle(const char* module, orv_module_load mode);
// The address of a symbol of a module handle, or nullptr.
void* orv_module_symbol(void* module, const char* name);
// The full path of the running program's file, UTF-8 (Windows: from the
// module's wide file name, so any folder name survives); empty when unknown.
std::string orv_program_file_path();

// One optional function: where to find it and the slot that receives its
// address (left nullptr when it is missing). A function that lives in one of
// several places has one row per place, in order of preference, all with the
// same slot.
struct orv_symbol_entry
{
	const char* module;
	const char* name;
	void** slot;
};

// Fills every slot of the table, run once at start before any thread: the
// first row of a slot whose module has the function fills it. A missing
// module logs "unable to get handle to %s" and a missing function "unable to
// resolve symbol '%s'", both at debug level.
void orv_symbols_import(std::span<const orv_symbol_entry> table, orv_module_load mode = orv_module_load::loaded_only);

// Fills the typed table of optional Windows functions (orv_win32_functions.h),
// each from the module where the system keeps it, loading that module from
// the system directory when the process has not loaded it yet; run once at
// start before any thread. Does nothing on the native build.
void orv_import_optional_functions();

#endif
