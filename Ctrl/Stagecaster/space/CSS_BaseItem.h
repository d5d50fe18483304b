// Root of the item classes. Behaviour is chosen by kind strings and KindCode, not by virtuals.
#pragma once

class CSS_BaseItem {};
