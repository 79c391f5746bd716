#pragma once
// One copy of the program per program folder: two copies working on the
// same files would overwrite each other's settings and caches.
#include <string>
#include <string_view>

#include "platform/instance_lock/instance_lock.h"

// The lock name of a program folder: ':', '\' and '/' become '_'
// ("C:\Trade\" -> "C__Trade_").
std::string InstanceName(std::string_view folder);

// Takes the lock of the folder GetAppDir names for the life of `lock`
// unless several copies are allowed: any path to the same folder meets it.
// Refused: the error box, and false.
bool CheckSingleInstance(bool several_instances, platform::instance_lock::InstanceLock& lock);

// The box text of a refusal.
std::string SingleInstanceRefusedText();
