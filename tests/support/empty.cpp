// Nothing: the header fence's tests take the include path of a target with this one source.
