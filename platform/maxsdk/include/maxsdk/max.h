// Everything an exporter plug-in uses of the host.
#pragma once

#include <maxsdk/dialog.h>
#include <maxsdk/geom.h>
#include <maxsdk/inode.h>
#include <maxsdk/interface.h>
#include <maxsdk/maxtypes.h>
#include <maxsdk/mesh.h>
#include <maxsdk/mtl.h>
#include <maxsdk/object.h>
#include <maxsdk/physique.h>
#include <maxsdk/plugin.h>
