// Identifiers of the program's resources, shared by vokil.rc and the code that loads them.
#pragma once

#define VOKIL_ICON 1
