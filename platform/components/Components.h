#pragma once
// The component framework: objects with a metaclass and a table of published properties,
// components that own components and live by their states, string lists, the class registry,
// streaming to the classic binary component stream and its text form, form files, the
// application's message loop, the palette and the package loader.
//
// It knows the desktop only through the message loop and knows nothing of what is built on it:
// no sessions, endpoints, protocol names or records.
#include "components/Application.h"
#include "components/Class.h"
#include "components/Component.h"
#include "components/ComponentStreaming.h"
#include "components/Exception.h"
#include "components/FormFile.h"
#include "components/Object.h"
#include "components/Package.h"
#include "components/Palette.h"
#include "components/Set.h"
#include "components/Stream.h"
#include "components/Strings.h"
#include "components/TextForm.h"
