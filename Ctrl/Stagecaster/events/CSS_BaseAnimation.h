// Root of the action classes; no data and no virtual functions of its own.
#pragma once

class CSS_BaseAnimation {};
