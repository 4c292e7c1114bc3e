-- A merge upsert through the REST layer names every column of the body in its
-- ON CONFLICT ... DO UPDATE SET, the conflict column included, and PostgreSQL wants UPDATE
-- privilege on each of them. The policies already pin these columns to the caller's own rows.
grant update (device_id) on public.device_stats to authenticated;
grant update (user_id) on public.name_requests to authenticated;
