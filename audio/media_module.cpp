/*
 * Loads the decoder library at run time and hands out its interface, so the program still runs
 * when the library is absent. MediaDecoders keeps the result of one LoadMediaModule call for the
 * whole run, a failure included.
 */
#include "audio/media_module.h"

#include <dlfcn.h>

#include "platform/log.h"
#include "platform/window/working_folder.h"

namespace bm::media {

Decoders* LoadMediaModule(const std::string& folder, int32_t version, std::string& why) {
    why.clear();
    const std::string path = (folder.empty() ? std::string(".") : folder) + "/" + kMediaModuleName;
    // Loaded for good: decoders and their objects may live until the end.
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        const char* error = dlerror();
        why = error != nullptr ? error : path + " cannot be loaded";
        return nullptr;
    }
    using Entry = Decoders* (*)(int32_t);
    void* symbol = dlsym(module, kMediaEntryName);
    if (symbol == nullptr) {
        why = path + " has no entry point " + kMediaEntryName;
        // Nothing from the module is kept on this path, so it can be unloaded; after success its
        // code must stay mapped.
        dlclose(module);
        return nullptr;
    }
    Decoders* decoders = reinterpret_cast<Entry>(symbol)(version);
    if (decoders == nullptr) {
        why = path + " is of another version";
        dlclose(module);
    }
    return decoders;
}

Decoders* MediaDecoders() {
    // Threads that arrive during the first load wait for it, and a failed load is not tried again.
    static Decoders* const decoders = [] {
        std::string why;
        Decoders* loaded = LoadMediaModule(ExecutableFolder(), kMediaInterfaceVersion, why);
        if (loaded == nullptr)
            LogLine("Media: the decoders cannot be loaded, no video or music: %s\n", why.c_str());
        return loaded;
    }();
    return decoders;
}

}  // namespace bm::media
