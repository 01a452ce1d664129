// The minimal loopback server of the buffer file benchmark: it answers every
// framed request with a success and closes the connection.
#ifndef BENCH_BUFFER_FILE_OS_H
#define BENCH_BUFFER_FILE_OS_H

namespace bench
{
// Starts the server in a thread of its own; its port, or 0 on a failure.
unsigned short start_success_server();
}  // namespace bench

#endif
