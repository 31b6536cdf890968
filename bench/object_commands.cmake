brivane_bench(object_commands brivane::engine)
