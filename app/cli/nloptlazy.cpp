// quillmark-calc opens NLopt by its soname when a fit first needs it, rather
// than at every start: loading it cost a curve a twentieth of its run. These
// stand in for the library's functions the fit calls, each calling the one the
// opened library has; the program is linked with --as-needed, so it does not
// name the library itself. The desktop program and the tests link NLopt as
// usual.

#include <dlfcn.h>
#include <nlopt.h>

#include <string>

#include "model/core/error.h"

namespace {

constexpr const char* NloptSoname = "libnlopt.so.0";

struct TNlopt {
    void* handle = nullptr;
    std::string missing; // why it could not be opened
};

const TNlopt& Nlopt()
{
    static const TNlopt lib = [] {
        TNlopt l;
        l.handle = ::dlopen(NloptSoname, RTLD_NOW | RTLD_LOCAL);
        if (!l.handle)
            l.missing = ::dlerror();
        return l;
    }();
    return lib;
}

// The library's own function `name`; throws Error saying what is missing.
template <class TFunction>
TFunction Resolve(TFunction, const char* name)
{
    const TNlopt& lib = Nlopt();
    if (!lib.handle)
        throw qm::Error("cannot fit: NLopt (package libnlopt0) is missing: " + lib.missing);
    void* const function = ::dlsym(lib.handle, name);
    if (!function)
        throw qm::Error(std::string("cannot fit: ") + NloptSoname + " has no " + name);
    return reinterpret_cast<TFunction>(function);
}

} // namespace

extern "C" {

nlopt_opt nlopt_create(nlopt_algorithm algorithm, unsigned n)
{
    static const auto f = Resolve(&nlopt_create, "nlopt_create");
    return f(algorithm, n);
}

void nlopt_destroy(nlopt_opt opt)
{
    static const auto f = Resolve(&nlopt_destroy, "nlopt_destroy");
    f(opt);
}

nlopt_result nlopt_optimize(nlopt_opt opt, double* x, double* optF)
{
    static const auto f = Resolve(&nlopt_optimize, "nlopt_optimize");
    return f(opt, x, optF);
}

nlopt_result nlopt_set_min_objective(nlopt_opt opt, nlopt_func objective, void* data)
{
    static const auto f = Resolve(&nlopt_set_min_objective, "nlopt_set_min_objective");
    return f(opt, objective, data);
}

nlopt_result nlopt_set_lower_bounds(nlopt_opt opt, const double* lower)
{
    static const auto f = Resolve(&nlopt_set_lower_bounds, "nlopt_set_lower_bounds");
    return f(opt, lower);
}

nlopt_result nlopt_set_upper_bounds(nlopt_opt opt, const double* upper)
{
    static const auto f = Resolve(&nlopt_set_upper_bounds, "nlopt_set_upper_bounds");
    return f(opt, upper);
}

nlopt_result nlopt_set_xtol_rel(nlopt_opt opt, double tolerance)
{
    static const auto f = Resolve(&nlopt_set_xtol_rel, "nlopt_set_xtol_rel");
    return f(opt, tolerance);
}

nlopt_result nlopt_set_ftol_abs(nlopt_opt opt, double tolerance)
{
    static const auto f = Resolve(&nlopt_set_ftol_abs, "nlopt_set_ftol_abs");
    return f(opt, tolerance);
}

nlopt_result nlopt_set_maxeval(nlopt_opt opt, int evaluations)
{
    static const auto f = Resolve(&nlopt_set_maxeval, "nlopt_set_maxeval");
    return f(opt, evaluations);
}

nlopt_result nlopt_set_initial_step(nlopt_opt opt, const double* step)
{
    static const auto f = Resolve(&nlopt_set_initial_step, "nlopt_set_initial_step");
    return f(opt, step);
}

nlopt_result nlopt_force_stop(nlopt_opt opt)
{
    static const auto f = Resolve(&nlopt_force_stop, "nlopt_force_stop");
    return f(opt);
}

} // extern "C"
