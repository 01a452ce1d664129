// Private to orvsysinfo: the codes and names that the service items answer
// for the system's service states and start types.
#ifndef ORV_WINSYS_SERVICE_CODES_H
#define ORV_WINSYS_SERVICE_CODES_H

#include "service_source.h"

// Answered for a service that does not exist.
constexpr uint64_t ORV_SERVICE_NOT_FOUND = 255;
// Answered when the state cannot be read or is none of the known ones.
constexpr uint64_t ORV_SERVICE_STATE_UNKNOWN = 7;

uint64_t orv_service_state_code(uint32_t system_state);
const char* orv_service_state_name(uint32_t system_state);
uint64_t orv_service_startup_code(const orv_service_config& config);
const char* orv_service_startup_name(uint64_t startup_code);
// The bit of a system state in the state sets of the services item; 0 for
// an unknown state.
unsigned orv_service_state_bit(uint32_t system_state);

#endif
