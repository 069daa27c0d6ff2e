// The tests read state documents with the hosts' own JSON reader.
#pragma once

#include "host/runner/json_reader.h"
