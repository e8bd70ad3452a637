#include "api/mesavant_server_methods.h"

#include "platform/rest/method_table.h"

void TMesavantServerMethods::Register(rest::MethodTable&) {}
