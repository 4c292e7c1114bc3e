// Compiles the shared precompiled header once (cmake/VorpinPch.cmake).
