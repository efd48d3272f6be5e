#pragma once
// The component framework: objects with a metaclass and a table of published properties,
// components that own components and live by their states, string lists, the class registry,
// streaming to the classic binary component stream and its text form, form files, the
// application's message loop, the palette and the package loader.
//
// It knows the desktop only through the message loop and knows nothing of what is built on it:
// no sessions, endpoints, protocol names or records.
#include "vesk/components/Application.h"
#include "vesk/components/Class.h"
#include "vesk/components/Collection.h"
#include "vesk/components/Component.h"
#include "vesk/components/ComponentRef.h"
#include "vesk/components/ComponentStreaming.h"
#include "vesk/components/Exception.h"
#include "vesk/components/Filer.h"
#include "vesk/components/FormFile.h"
#include "vesk/components/Object.h"
#include "vesk/components/Package.h"
#include "vesk/components/PackageImage.h"
#include "vesk/components/Palette.h"
#include "vesk/components/Set.h"
#include "vesk/components/Stream.h"
#include "vesk/components/Strings.h"
#include "vesk/components/TextForm.h"
