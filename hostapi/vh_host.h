/* Everything the module and the host share. */
#ifndef VH_HOST_H
#define VH_HOST_H

#include "vh_module.h"
#include "vh_meshedit.h"
#include "vh_panel.h"
#include "vh_services.h"
#include "vh_tool.h"

#endif
