/* Loads a built VST3 plug-in DLL as a Windows host does first: LoadLibrary,
   InitDll, GetPluginFactory, the factory's vendor and classes, release,
   ExitDll, FreeLibrary. Fails unless the factory names the expected vendor
   and offers the plug-in's audio module class and its controller.

     load_plugin.exe PATH\Name.vst3 NAME VENDOR */
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <windows.h>

/* Field sizes follow the VST3 factory info struct the plug-in writes into, so they must match it
   exactly. */
typedef struct
{
    char vendor[64], url[256], email[128];
    int32_t flags;
} FactoryInfo;

/* Laid out as the VST3 class info struct: a 16-byte class id, then cardinality, category and name. */
typedef struct
{
    char cid[16];
    int32_t cardinality;
    char category[32];
    char name[64];
} ClassInfo;

typedef struct Factory Factory;
/* Calls go by slot position, so this order must match the plug-in's factory: the three
   base-interface slots, then the three factory methods. */
typedef struct
{
    int32_t (*queryInterface) (Factory*, const char*, void**);
    uint32_t (*addRef) (Factory*);
    uint32_t (*release) (Factory*);
    int32_t (*getFactoryInfo) (Factory*, FactoryInfo*);
    int32_t (*countClasses) (Factory*);
    int32_t (*getClassInfo) (Factory*, int32_t, ClassInfo*);
} FactoryVtable;
struct Factory
{
    const FactoryVtable* vtable;
};

int main (int argc, char** argv)
{
    if (argc != 4)
    {
        fprintf (stderr, "usage: %s PLUGIN.vst3 NAME VENDOR\n", argv[0]);
        return 2;
    }
    HMODULE module = LoadLibraryA (argv[1]);
    if (module == NULL)
    {
        fprintf (stderr, "LoadLibrary %s failed: error %lu\n", argv[1], (unsigned long) GetLastError());
        return 1;
    }
    typedef int (*BoolFunction) (void);
    typedef Factory* (*FactoryFunction) (void);
    BoolFunction initDll = (BoolFunction) (void*) GetProcAddress (module, "InitDll");
    BoolFunction exitDll = (BoolFunction) (void*) GetProcAddress (module, "ExitDll");
    FactoryFunction getFactory = (FactoryFunction) (void*) GetProcAddress (module, "GetPluginFactory");
    if (initDll == NULL || exitDll == NULL || getFactory == NULL || ! initDll())
    {
        fprintf (stderr, "%s: InitDll, ExitDll or GetPluginFactory missing, or InitDll failed\n", argv[1]);
        return 1;
    }
    Factory* factory = getFactory();
    FactoryInfo info;
    /* Zeroed so the strings read as empty and terminated if the plug-in leaves fields unset. */
    memset (&info, 0, sizeof (info));
    /* The factory reports success as 0; any other result is failure. */
    if (factory == NULL || factory->vtable->getFactoryInfo (factory, &info) != 0)
    {
        fprintf (stderr, "no factory\n");
        return 1;
    }
    int audioModule = 0, controller = 0;
    const int32_t count = factory->vtable->countClasses (factory);
    for (int32_t i = 0; i < count; ++i)
    {
        ClassInfo c;
        memset (&c, 0, sizeof (c));
        /* A class whose info cannot be read is skipped rather than failing the run. */
        if (factory->vtable->getClassInfo (factory, i, &c) != 0)
            continue;
        printf ("class %d: %s (%s)\n", (int) i, c.name, c.category);
        if (strcmp (c.name, argv[2]) == 0 && strcmp (c.category, "Audio Module Class") == 0)
            audioModule = 1;
        /* Any controller class counts; its name is not checked. */
        if (strcmp (c.category, "Component Controller Class") == 0)
            controller = 1;
    }
    printf ("vendor %s, %d classes\n", info.vendor, (int) count);
    /* The factory's code lives in the module, so it is released before ExitDll and FreeLibrary. */
    factory->vtable->release (factory);
    const int exited = exitDll();
    FreeLibrary (module);
    /* info is a local copy, so its vendor can still be read after the module is unloaded. */
    if (strcmp (info.vendor, argv[3]) != 0 || ! audioModule || ! controller || ! exited)
    {
        fprintf (stderr, "unexpected factory: vendor '%s', audio module %d, controller %d\n", info.vendor, audioModule,
                 controller);
        return 1;
    }
    return 0;
}
