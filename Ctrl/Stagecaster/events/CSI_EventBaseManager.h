// Base of the event manager; no data.
#pragma once

class CSI_EventBaseManager {
public:
    virtual ~CSI_EventBaseManager() = default;
};
