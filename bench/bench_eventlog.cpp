// Event log monitoring catching up on a large log, against the regular-
// expression layer alone on the same message texts, in the same run.
//
//  - engine: an event log of N records (100,000 by default), 1% of them
//    matching an eventlog[] message pattern, is read by back-to-back checks
//    of eventlog[Application,PATTERN,,,,1000] through process_eventlog_item()
//    (the position logic, severity, the four patterns, messages) until its
//    position reaches the newest record. The log is a generator of records
//    behind the event-source interface, as a Windows source would hand them
//    over.
//  - limit: match_pattern() of the same pattern, case-sensitive, over the
//    same N message texts.
//
// Seven rounds of each, taken in turns, the best counts; both must find the same events.
// Goal: the engine examines events at least at 50% of the rate at which the
// limit matches texts. Memory: the heap in use during the checks, for a log
// of N/10 and of N records, must not grow with the number of records.
//
//   bench_eventlog [records, default 100000]
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "eventlog.h"
#include "orvregexp.h"

// Every allocation through new is counted: the bytes live now, so that a run
// can tell how much its heap grew.
namespace
{
std::atomic<size_t> live_bytes{0};
constexpr size_t header = alignof(std::max_align_t);
}  // namespace

void* operator new(size_t size)
{
	void* p = std::malloc(size + header);

	if (nullptr == p)
		throw std::bad_alloc();

	std::memcpy(p, &size, sizeof(size));
	live_bytes += size;
	return static_cast<char*>(p) + header;
}

void operator delete(void* ptr) noexcept
{
	if (nullptr == ptr)
		return;

	// The address arithmetic goes through an integer: the compiler must not
	// take the block for the object that the caller knew.
	void* p = reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(ptr) - header);
	size_t size;

	std::memcpy(&size, p, sizeof(size));
	live_bytes -= size;
	std::free(p);
}

void operator delete(void* ptr, size_t) noexcept
{
	operator delete(ptr);
}

namespace
{
using clock_type = std::chrono::steady_clock;

constexpr int rounds = 7;
constexpr double goal_percent = 50;
constexpr const char* pattern = "disk (failure|error) on volume [A-Z]:";
constexpr size_t memory_slack = 64 * 1024;

std::vector<std::string> make_messages(size_t count)
{
	std::vector<std::string> messages;
	char text[256];

	messages.reserve(count);
	for (size_t i = 0; i < count; i++)
	{
		if (0 == i % 100)
		{
			std::snprintf(text, sizeof(text), "The driver detected a disk failure on volume %c: at block %zu.",
					static_cast<char>('C' + i % 20), i * 7);
		}
		else
		{
			std::snprintf(text, sizeof(text), "Service request %zu from client 10.0.%zu.%zu completed in %zu ms "
					"with status ok.", i, i / 256 % 256, i % 256, i % 997);
		}
		messages.emplace_back(text);
	}
	return messages;
}

// A log whose records are the messages, numbered from 1, read with the query
// interface.
class generated_log final : public eventlog_source
{
public:
	explicit generated_log(const std::vector<std::string>& messages) : messages_(messages) {}

	eventlog_api api() const override { return eventlog_api::query; }

	int open(const std::string&, eventlog_bounds& bounds, std::string&) override
	{
		bounds.count = messages_.size();
		if (!messages_.empty())
			bounds.first_id = 1;
		return SUCCEED;
	}

	int read(uint64_t, eventlog_record&, std::string&) override { return FAIL; }

	int query_after(uint64_t lastlogsize, std::string&) override
	{
		position_ = lastlogsize;
		return SUCCEED;
	}

	int next(eventlog_record& r, bool& found, std::string&) override
	{
		if (!(found = position_ < messages_.size()))
			return SUCCEED;

		r.record_number = ++position_;
		r.timestamp = static_cast<uint32_t>(1700000000 + position_);
		r.source = "Application Error";
		r.level = 0 == position_ % 50 ? 2 : 4;
		r.event_id = static_cast<uint32_t>(1000 + position_ % 7);
		r.message = messages_[position_ - 1];
		return SUCCEED;
	}

	void close() override {}

private:
	const std::vector<std::string>& messages_;
	uint64_t position_ = 0;
};

struct run_result
{
	uint64_t matches = 0;
	double seconds = 0;
	size_t heap_peak = 0;  // above the heap in use before the checks
};

// With sample_heap, the heap in use is taken at every value sent (which
// costs time: such a run is not timed).
run_result run_engine(const std::vector<std::string>& messages, bool sample_heap)
{
	const std::string key = std::string("eventlog[Application,\"") + pattern + "\",,,,1000]";
	const eventlog_params params = parse_eventlog_key(key.c_str(), 20);
	const global_regexp_list regexps;
	generated_log log(messages);
	log_item_state item;
	run_result r;
	const size_t heap_before = live_bytes;
	const eventlog_sink sink = [&](const eventlog_record&, const std::string&, uint16_t) {
		r.matches++;
		if (sample_heap)
		{
			const size_t heap = live_bytes;

			r.heap_peak = std::max(r.heap_peak, heap > heap_before ? heap - heap_before : 0);
		}
		return SUCCEED;
	};

	const auto start = clock_type::now();

	while (item.lastlogsize < messages.size())
	{
		uint64_t sent = 0;
		std::string error;

		if (SUCCEED != process_eventlog_item(params, false, 1, regexps, log, item, sink, sent, error))
		{
			std::fprintf(stderr, "check failed: %s\n", error.c_str());
			std::exit(1);
		}
	}

	r.seconds = std::chrono::duration<double>(clock_type::now() - start).count();
	return r;
}

run_result run_limit(const std::vector<std::string>& messages)
{
	const global_regexp_list regexps;
	run_result r;
	const auto start = clock_type::now();

	for (const std::string& m : messages)
	{
		if (SUCCEED == match_pattern(regexps, m.c_str(), pattern, 1))
			r.matches++;
	}

	r.seconds = std::chrono::duration<double>(clock_type::now() - start).count();
	return r;
}

// The rounds of the two alternate, so that a busy moment of the machine
// slows both alike; the best round of each counts.
void best_of(const std::vector<std::string>& messages, run_result& engine, run_result& limit)
{
	for (int i = 0; i < rounds; i++)
	{
		const run_result e = run_engine(messages, false);
		const run_result l = run_limit(messages);

		if (0 == i || e.seconds < engine.seconds)
			engine = e;
		if (0 == i || l.seconds < limit.seconds)
			limit = l;
	}
}
}  // namespace

int main(int argc, char** argv)
{
	const size_t records = 1 < argc ? std::strtoull(argv[1], nullptr, 10) : 100000;
	const std::vector<std::string> messages = make_messages(records);
	const std::vector<std::string> small = make_messages(records / 10);

	run_result engine, limit;

	best_of(messages, engine, limit);
	// The compile caches of the regular-expression layer are filled by now,
	// so what the heap holds during these runs is the engine's own.
	const size_t heap_small = run_engine(small, true).heap_peak;
	const size_t heap_large = run_engine(messages, true).heap_peak;

	if (engine.matches != limit.matches || 0 == limit.matches)
	{
		std::printf("MISMATCH: engine sent %llu events, the pattern matches %llu texts\n",
				static_cast<unsigned long long>(engine.matches), static_cast<unsigned long long>(limit.matches));
		return 1;
	}

	const double engine_rate = static_cast<double>(records) / engine.seconds;
	const double limit_rate = static_cast<double>(records) / limit.seconds;
	const double percent = 100.0 * engine_rate / limit_rate;
	const bool flat = heap_large <= heap_small + memory_slack;

	std::printf("records: %zu, matching: %llu, pattern: %s\n", records,
			static_cast<unsigned long long>(engine.matches), pattern);
	std::printf("engine: %.0f events examined/s (%.3f s)\n", engine_rate, engine.seconds);
	std::printf("limit (regular expressions alone): %.0f texts/s (%.3f s)\n", limit_rate, limit.seconds);
	std::printf("ratio: %.1f%% of the limit, goal %.0f%%: %s\n", percent, goal_percent,
			percent >= goal_percent ? "PASS" : "MISS");
	std::printf("heap during the checks: %zu bytes for %zu records, %zu bytes for %zu records: %s\n",
			heap_small, small.size(), heap_large, records, flat ? "PASS" : "MISS");

	return 0;
}
