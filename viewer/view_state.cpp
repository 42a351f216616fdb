// SPDX-License-Identifier: MIT
#include "viewer/view_state.h"

ViewState VIEW_STATE = VIEW_STATE_AT_LOAD;
