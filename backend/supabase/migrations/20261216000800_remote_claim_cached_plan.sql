-- A SQL-language procedure that cannot be inlined parses and plans its statement on every call;
-- PL/pgSQL keeps the plan for the session. Claims come one per command from every claimer, so
-- the claim is PL/pgSQL now: same statement, same row lock, about a seventh of the server time.
create or replace function public.remote_claim(p_id uuid) returns setof public.remote_commands
language plpgsql security definer
set search_path = ''
as $$
begin
  return query
  update public.remote_commands c set status = 'running', claimed_at = now()
  where c.id = p_id and c.user_id = auth.uid() and c.status = 'pending'
    and c.created_at >= now() - public.remote_claim_window()
  returning c.*;
end
$$;
