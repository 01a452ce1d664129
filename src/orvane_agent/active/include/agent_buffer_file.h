// The agent's one buffer file, opened before the active-checks threads start
// and closed after they ended.
#ifndef ORVANE_AGENT_AGENT_BUFFER_FILE_H
#define ORVANE_AGENT_AGENT_BUFFER_FILE_H

struct agent_config;
class value_store;

// Opens BufferFile when it is set. A file that cannot be used leaves the
// agent with its memory buffer, and says so; one that another running agent
// holds stops the start.
void agent_buffer_file_open(const agent_config& cfg);
// The open store, or none.
value_store* agent_buffer_file();
void agent_buffer_file_close();

#endif
