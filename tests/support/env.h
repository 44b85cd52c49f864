// One environment variable of the test process, taken when made and put back as it was
// (set to its old value, or unset) when it goes, so that a test leaves the environment
// as it found it.
#pragma once
#include <cstdlib>
#include <optional>
#include <string>

struct saved_env {
    std::string name;
    std::optional<std::string> value;
    explicit saved_env(const char* n) : name(n)
    {
        if (const char* v = std::getenv(n))
            value = v;
    }
    ~saved_env()
    {
        if (value)
            setenv(name.c_str(), value->c_str(), 1);
        else
            unsetenv(name.c_str());
    }
    saved_env(const saved_env&) = delete;
    saved_env& operator=(const saved_env&) = delete;
};
