-- The fallback name joined text to an integer through the stable any-type concatenation, so the
-- planner would not inline this immutable helper and ran it as a separate function call for
-- every row of a board or a friend's rig list. The explicit cast keeps every part immutable.
create or replace function public.display_name_of(p public.profiles) returns text
language sql immutable
as $$ select coalesce(p.display_name, 'Anonymous #' || p.anon_number::text) $$;
