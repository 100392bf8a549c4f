// Resource ids of the display profile keeper.
#pragma once

#define IDS_KEEPER_NAME 1
